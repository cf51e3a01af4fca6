// The main window: it owns the controls of the layout, holds the working
// state (labels, edit boxes, check boxes and memos, many of them outside the
// visible area) and turns events into calls of the launcher's logic.
#pragma once

#include "UserInterface.h"
#include "ui_Form1.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>

class QTimer;

class TForm1 : public QWidget, public logic::UserInterface {
    Q_OBJECT
public:
    // `arguments` is the command line: the executable's full path, then an
    // optional demo path.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::Form1 ui;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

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
    // The launch sequence on a demo path.
    void LaunchDemo(const QString& path);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidthRule();
    void setOuterWidth(int width);
    void runStartupSequence();
    QString paramStr(int index) const;

    QStringList arguments_;
    bool activated_ = false;
};

// The main window, for the free procedures of the launcher.
extern TForm1* Form1;
