// The control store: a non-visual object that a form carries so that the
// values of its input controls outlive the run, kept in the INI file.
//
// On the application's first form (created while no main form exists) the
// store binds itself: it takes the form's OnClose in its place and calls the
// previous handler first, then saves every form, on every close, whatever
// close action was chosen. Its Loaded() (called through TForm::Loaded() once
// the form is built, see Forms.h) loads every form.
//
// A pass goes through every form of Application::Components() that carries a
// store and visits its components with the options of the last store among
// them. A control belongs to a kind only through its exact class (typeid), so
// classes derived from QComboBox or QListWidget (a drive box, a folder list,
// a file list) are never saved:
//
//   SauveEdit            QLineEdit (read-only ones too)   key C in section F
//   SauveDateTimePicker  QDateTimeEdit, QDateEdit, QTimeEdit        "
//   SauveCheckBox        QCheckBox                                  "
//   SauveRadioButton     QRadioButton                               "
//   SauveSpinEdit        QSpinBox                                   "
//   SauveTrackBar        QSlider                                    "
//   SauveMemo            QPlainTextEdit          list layout, section F C
//   SauveRichEdit        QTextEdit (plain text)          "
//   SauveComboBox        QComboBox                       "
//   SauveListBox         QListWidget                     "
//   SauveChecklistBox    TCheckListBox           list layout in F C, checks in F C "Checked"
//   SauveStringGrid      QTableWidget            grid layout in F C; TAG is the
//                                                dynamic property "Tag"
//
// F is the form's objectName, C the control's. Values are applied through the
// ordinary setters, so a control signals a change only when its value changes.
// Every control is handled inside its own error guard: an error skips the
// rest of that control and is dropped. A file that cannot be read, or a save
// that cannot replace it, is told to the store's OnFileError with a line for
// the log; the form still closes.
#pragma once

#include "Forms.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class TSvgEditIni : public QObject {
    Q_OBJECT

public:
    // The store is named "SvgEditIni" until its owner names it otherwise.
    explicit TSvgEditIni(TForm* owner);

    bool SauveEdit = true;
    bool SauveDateTimePicker = true;
    bool SauveCheckBox = true;
    bool SauveRadioButton = true;
    bool SauveSpinEdit = true;
    bool SauveMemo = false;
    bool SauveRichEdit = false;
    bool SauveComboBox = false;
    bool SauveListBox = false;
    bool SauveChecklistBox = false;
    bool SauveStringGrid = false;
    bool SauveTrackBar = false;

    // Told, with a line for the log, when this store's pass could not read the
    // file or replace it.
    std::function<void(const std::string& line)> OnFileError;

    // The form's construction is over: runs LoadAll().
    void Loaded();
    // The close handler the store installs on the form it binds to.
    void FormCloseHook(TForm* sender, TCloseAction& action);

    // Each pass gives back the log line that says why the file could not be
    // read or replaced; nothing when it could.
    static std::optional<std::string> LoadAll();
    static std::optional<std::string> SaveAll();
    // The last store among the form's components; null when there is none.
    static TSvgEditIni* FindEditIni(const TForm* form);
    static bool HasEditIni(const TForm* form);

    // The INI file of every pass: defaultIniFilePath() unless another path
    // was set (an empty path restores the default).
    static std::string FileName();
    static void SetFileName(const std::string& path);

private:
    void report(const std::optional<std::string>& failure) const;

    TForm* boundForm_ = nullptr;
    TCloseEvent previousClose_;
};
