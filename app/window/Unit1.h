// The main window: it owns the controls of the layout, holds the working
// state (labels, edit boxes, check boxes and memos, many of them outside the
// visible area) and turns events into calls of the launcher's logic.
#pragma once

#include "CfgPasses.h"
#include "DemoScanner.h"
#include "Forms.h"
#include "HandlerGuard.h"
#include "LaunchWatch.h"
#include "LibraryWindow.h"
#include "SvgEditIni.h"
#include "UserInterface.h"
#include "ui_Form1.h"

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QPushButton;
class QTimer;

class TForm1 : public TForm, public logic::UserInterface, public logic::WatchTimers {
    Q_OBJECT
public:
    // `arguments` is the command line: the executable's full path, then an
    // optional demo path; "--bibliotheque" anywhere after the first opens
    // the library window once the startup sequence has run.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::Form1 ui;
    // Keeps the edit boxes and check boxes from one run to the next.
    TSvgEditIni* SvgEditIni1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    // Opens the library window (addLibraryButton).
    QPushButton* BoutonBibliotheque = nullptr;

    // Results of the last staging, backup or cleanup, and counters of the
    // last walk.
    bool OkFlag = false;
    std::uint16_t FileCount = 0;
    std::uint16_t DirCount = 0;

    // logic::UserInterface
    void log(const std::string& line) override;
    void showMessage(const std::string& text) override;
    bool confirm(const std::string& text) override;
    void processMessages() override;

    // Handlers bound by the layout.
    void FormActivate();
    void AvecConsoleClick();
    void DriveComboBox1Change();
    void DirectoryListBox1Change();
    void Label1Click();
    void Label3Click();
    void FileListBox1Change();
    void FileListBox1DblClick();
    void CheckBox4Click();
    void Button6Click();
    void Button7Click();
    void Timer1Timer();
    void Timer2Timer();

    // Shows a demo's maps, mod and version; throws logic::DemoOpenError when
    // the file cannot be opened.
    void AnalyseDemo(const QString& path);
    // The launch sequence on a demo path; refused while a launch is in
    // progress. True when the game was started on the demo: this launcher
    // then follows its launch to its end.
    bool LaunchDemo(const QString& path);
    // A demo chosen to be played (file list, library): shown as the demo to
    // launch, then launched, unless a command is running. True as LaunchDemo.
    bool PlayDemo(const QString& path);
    // The same for a demo of the library that lies inside an archive: its
    // facts come from the library's row, and the launch writes it out of
    // its archive, with a box that shows the progress and can cancel.
    bool PlayArchivedDemo(const library::DemoRow& row);
    // Opens the library window, or brings it forward.
    void OpenLibrary();
    // The button that opens it, at the right of the pages' tabs: there it
    // hides nothing of the layout (the banner's title and caption, the
    // demo's facts, the pages keep their place). Tab reaches it after the pages.
    static QPushButton* addLibraryButton(Ui::Form1& layout);
    // The layout names Windows fonts: they are mapped to metric-compatible
    // ones, once for the program, before any widget is built.
    static void substituteFonts();
    LibraryWindow* library() const { return library_; }
    // The form's close handler: closing during this launcher's launch asks
    // first, and No keeps the window.
    void FormClose(TCloseAction& action);

    // How the game is started and watched (tests replace it).
    void setGameControl(const logic::GameControl& game);
    const logic::LaunchWatch& watch() const { return *watch_; }

    // The map pictures of the header, in drawing order (the last on top).
    QList<QLabel*> thumbnails() const;

    // Whether a scan, a pass or a launch is yielding to the event loop: the
    // commands that would start another one are held back meanwhile.
    bool commandsHeldBack() const { return runningCommands_ > 0; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Marks a scan, pass or launch as running for its lifetime.
    class RunningCommand {
    public:
        explicit RunningCommand(TForm1& form) : form_(form) { ++form_.runningCommands_; }
        ~RunningCommand() { --form_.runningCommands_; }
        RunningCommand(const RunningCommand&) = delete;
        RunningCommand& operator=(const RunningCommand&) = delete;

    private:
        TForm1& form_;
    };

    // logic::WatchTimers
    void enableTimer2() override;
    void disableTimer2() override;
    void enableTimer1() override;
    void disableTimer1() override;

    // Runs a handler on a control's event, under the general error handler.
    template <class Sender, class Signal>
    void bindHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
    {
        connect(sender, signal, this, [this, handler] { HandlerGuard::run(this, [this, handler] { (this->*handler)(); }); });
    }

    void loadPictures();
    void fitCreditLabel();
    // A scan's facts in the labels and the map pictures.
    void showScan(const logic::DemoScan& scan);
    void showMapNames(const QString& names);
    // The launch of the demo shown, once its facts are in the labels; a
    // demo inside an archive is written out of it instead of copied. True
    // as LaunchDemo.
    bool launchShownDemo(const QString& path, std::optional<logic::ArchivedDemo> archived);
    void showPassResult(const logic::PassResult& result);
    void applyWidthRule();
    void setOuterWidth(int width);
    void runStartupSequence();
    void makeWatch(const logic::GameControl& game);
    // Ends the program without the close that saves the settings.
    void endWithoutSaving();
    QString paramStr(int index) const;

    QStringList arguments_;
    bool libraryAtStart_ = false;
    QPointer<LibraryWindow> library_;
    bool activated_ = false;
    // The installed game version as read at start, which VersionJeu shows;
    // "" while it is unknown (missing, empty or unreadable).
    std::string gameVersion_;
    int runningCommands_ = 0;
    std::unique_ptr<logic::LaunchWatch> watch_;
};

// The main window, for the free procedures of the launcher.
extern TForm1* Form1;
