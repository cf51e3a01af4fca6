// Helpers for the window tests: a sandbox with a game folder and a home
// folder, the fixture of a main window on it, and an answerer for the modal
// boxes the code under test opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <platform/Platform.h>

#include "LaunchWatch.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The file's bytes; "<missing>" when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole registry of the stand-in with `text`.
inline void writeRegistry(const QByteArray& text)
{
    writeFile(QString::fromStdString(platform::registryFilePath()), text);
}

const QString kNoKey = QStringLiteral("<no key>");

// The default value of a key below HKEY_CLASSES_ROOT; kNoKey when the key
// is missing.
inline QString registryDefault(const QString& key)
{
    platform::Registry registry(platform::RegistryRoot::ClassesRoot, platform::Registry::Access::ReadOnly);
    if (!registry.openKey(key.toStdString(), false))
        return kNoKey;
    return QString::fromStdString(registry.readString(""));
}

// A home folder with its own configuration and documents folders, the game's
// user folder below the documents, and a game folder holding etqw.exe.
class Sandbox {
public:
    Sandbox()
    {
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        QDir().mkpath(config());
        QDir().mkpath(documents());
        QDir().mkpath(game());
        writeFile(game() + "/etqw.exe", "stand-in");
        writeFile(game() + "/demo.cfg", "// playback\n");
    }

    QString root() const { return dir_.path(); }
    QString home() const { return root() + "/home"; }
    QString config() const { return home() + "/.config"; }
    QString documents() const { return home() + "/Documents"; }
    QString gameUser() const { return documents() + "/id Software/Enemy Territory - QUAKE Wars"; }
    QString demos() const { return gameUser() + "/base/demos"; }
    QString game() const { return root() + "/game"; }
    QString exe() const { return game() + "/TorvaneDemoLauncher"; }

    // The installed game version, as the registry holds it.
    void setRegistry(const QByteArray& versionLine)
    {
        writeRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\n" + versionLine + "\n");
    }

private:
    QTemporaryDir dir_;
};

// A fresh sandbox in which the installed game is 1.4.
inline std::unique_ptr<Sandbox> sandboxWithTheGame()
{
    auto sandbox = std::make_unique<Sandbox>();
    sandbox->setRegistry("\"Version\"=\"1.4\"");
    return sandbox;
}

// Answers every modal box that opens while it lives: records its text and
// presses the button it is told to (the default button otherwise).
class ModalAnswerer {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer_(answer)
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { respond(); });
        timer_.start();
    }

    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    // Runs while a box is open, before it is answered: the code that opened
    // it is then waiting in the box's event loop.
    void setBeforeAnswer(std::function<void(QMessageBox&)> hook) { beforeAnswer_ = std::move(hook); }
    const QStringList& texts() const { return texts_; }
    const QStringList& titles() const { return titles_; }
    QList<QMessageBox::Icon> icons() const { return icons_; }

private:
    void respond()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box == hooked_)
            return;
        texts_ << box->text();
        titles_ << box->windowTitle();
        icons_ << box->icon();
        if (!beforeAnswer_) {
            answer(*box);
            return;
        }
        // The hook runs outside this timer's tick, which then goes on
        // answering the boxes the hook itself opens.
        hooked_ = box;
        QTimer::singleShot(0, box, [this, box] {
            beforeAnswer_(*box);
            hooked_ = nullptr;
            answer(*box);
        });
    }

    void answer(QMessageBox& box)
    {
        QAbstractButton* button = box.button(answer_);
        if (!button)
            button = box.defaultButton() ? static_cast<QAbstractButton*>(box.defaultButton())
                                         : box.buttons().value(0);
        button->click();
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
    QStringList texts_;
    QStringList titles_;
    QList<QMessageBox::Icon> icons_;
    std::function<void(QMessageBox&)> beforeAnswer_;
    QPointer<QMessageBox> hooked_; // the box whose hook is running
};

// Waits until a condition holds; false after the give-up time.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The lines of a log or memo, blank ones left out.
inline QStringList lines(const QPlainTextEdit& box)
{
    return box.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Double-clicks an item as a user does: press and release, then the
// double-click and its release.
inline void doubleClickItem(QListWidget& list, QListWidgetItem* item)
{
    const QPoint at = list.visualItemRect(item).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
}

// Shows a main window and waits until its startup sequence has run (it sets
// RepJeu first, or closes the window).
template <class Form>
void showAndWaitForStartup(Form& form)
{
    form.show();
    QVERIFY(waitFor([&] { return form.ui.RepJeu->text() != QStringLiteral("RepJeu") || !form.isVisible(); }));
}

// Stands in for the game: records every start and says whether its process
// runs and its console window is there; the cleanup's pause returns at once.
// Other processes that launch records name (launchers, games) run when
// listed in liveProcesses.
struct RecordingGame {
    struct Start {
        std::string program;
        std::string parameters;
        std::string workingFolder;
    };
    std::vector<Start> starts;
    bool windowPresent = false;
    bool running = false; // the game's process, from its start on
    platform::ProcessIdentity identity{4242, 7};
    std::vector<platform::ProcessIdentity> liveProcesses;
    int pauses = 0;
    // Runs at each start, as the game would change the player's files.
    std::function<void()> onStart;
    // Runs in the cleanup's pause, between its two deletions.
    std::function<void()> onPause;

    // The game's window goes and its process ends.
    void close()
    {
        windowPresent = false;
        running = false;
    }

    logic::GameControl control()
    {
        logic::GameControl game;
        game.start = [this](const std::string& program, const std::string& parameters,
                            const std::string& workingFolder) {
            starts.push_back({program, parameters, workingFolder});
            running = true;
            if (onStart)
                onStart();
            return logic::GameProcess{identity, [this] { return running; }};
        };
        game.processRunning = [this](const platform::ProcessIdentity& process) {
            if (process == identity)
                return running;
            return std::find(liveProcesses.begin(), liveProcesses.end(), process) != liveProcesses.end();
        };
        game.consoleWindowPresent = [this] { return windowPresent; };
        game.pause = [this](unsigned) {
            ++pauses;
            if (onPause)
                onPause();
        };
        return game;
    }
};

// What the tests of one main window share: a sandbox with the game
// installed, the window (a TForm1 or a class derived from it) and the game
// replaced by a recorder. A test class calls openSandbox() in its init()
// and closeAll() in its cleanup().
template <class Form>
class MainWindowFixture {
protected:
    void openSandbox()
    {
        sandbox_ = sandboxWithTheGame();
        game_ = RecordingGame();
    }

    // The window with its game replaced, after its startup sequence.
    void openWindow(const QStringList& arguments)
    {
        form_ = std::make_unique<Form>(arguments);
        form_->setGameControl(game_.control());
        showAndWaitForStartup(*form_);
    }

    // The window goes before the sandbox it works in.
    void closeAll()
    {
        form_.reset();
        sandbox_.reset();
    }

    auto& ui() { return form_->ui; }

    std::unique_ptr<Sandbox> sandbox_;
    std::unique_ptr<Form> form_;
    RecordingGame game_;
};

} // namespace guitest

// Window tests run offscreen unless told otherwise.
#define GUITEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv)                                                    \
    {                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                   \
        QApplication app(argc, argv);                                                  \
        TestClass test;                                                                \
        return QTest::qExec(&test, argc, argv);                                        \
    }
