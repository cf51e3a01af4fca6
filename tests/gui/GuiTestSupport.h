// Helpers for the window tests: a sandbox with a game folder and a home
// folder, the fixture of a main window on it, and an answerer for the modal
// boxes the code under test opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <platform/Platform.h>

#include "EnvironmentOverride.h"
#include "Catalogue.h"
#include "GuiTestMain.h"
#include "LaunchWatch.h"
#include "RegistryTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

// `relative` ("a/b") below `base`, joined with the platform's separator, as
// the launcher writes paths.
inline QString joined(const QString& base, const QString& relative)
{
    return base + QLatin1Char(platform::kSep) + QDir::toNativeSeparators(relative);
}

inline QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

#ifdef Q_OS_WIN
const QString kLauncherFile = QStringLiteral("TorvaneDemoLauncher.exe");
#else
const QString kLauncherFile = QStringLiteral("TorvaneDemoLauncher");
#endif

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

const QString kNoKey = QStringLiteral("<no key>");

// The default value of a key below HKEY_CLASSES_ROOT; kNoKey when the key
// is missing.
inline QString registryDefault(const QString& key)
{
    const auto value = registrytest::valueOf(platform::RegistryRoot::ClassesRoot, key.toStdString());
    return value ? fromUtf8(*value) : kNoKey;
}

// Sets the default value of a key below HKEY_CLASSES_ROOT, making the key.
inline void writeClassesDefault(const QString& key, const QString& value)
{
    registrytest::writeValue(platform::RegistryRoot::ClassesRoot, key.toStdString(), "", value.toStdString());
}

// A game folder holding etqw.exe and demo.cfg, and the user's own places that
// the launcher finds through the platform layer: the documents folder, the
// configuration folder with the settings file, and the registry.
//
// POSIX: those places lie in the sandbox too: HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME (the library's catalogue, the trash) point into it for its
// lifetime (the registry stand-in is a file in the configuration folder). Windows: they are the user's own, a Wine prefix's in
// the test runs; the sandbox takes the game's places there only when none of
// them exists yet (otherwise the test program stops at once) and removes
// them when it goes.
class Sandbox {
public:
    Sandbox()
    {
        claimPath(joined(documents(), QStringLiteral("id Software")));
        claimPath(ini());
        // A launch a test leaves unfinished must not reach the next test.
        claimPath(fromUtf8(logic::launchRecordPath()));
        // The library's catalogue, in the user's local data folder.
        claimPath(catalogueFolder());
        claimKey(platform::RegistryRoot::LocalMachine, kGameKey);
        for (const char* key : {".ndm", "ndm_file"})
            claimKey(platform::RegistryRoot::ClassesRoot, key);
        QDir().mkpath(config());
        QDir().mkpath(documents());
        QDir().mkpath(game());
        writeFile(joined(game(), QStringLiteral("etqw.exe")), "stand-in");
        writeFile(joined(game(), QStringLiteral("demo.cfg")), "// playback\n");
    }

    ~Sandbox()
    {
        for (const QString& path : claimedPaths_) {
            if (QFileInfo(path).isDir()) {
                QDir(path).removeRecursively();
            } else {
                // A test may have left it read-only, which Windows will not delete.
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
                QFile::remove(path);
            }
        }
        for (const registrytest::KeyRef& key : claimedKeys_)
            registrytest::deleteEverywhere(key);
    }

    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString root() const { return QDir::toNativeSeparators(dir_.path()); }
    QString documents() const { return fromUtf8(platform::documentsFolder()); }
    QString config() const { return fromUtf8(platform::userConfigFolder()); }
    QString catalogueFolder() const { return QFileInfo(fromUtf8(library::defaultCatalogueFile())).absolutePath(); }
    QString gameUser() const { return joined(documents(), QStringLiteral("id Software/Enemy Territory - QUAKE Wars")); }
    QString demos() const { return joined(gameUser(), QStringLiteral("base/demos")); }
    QString game() const { return joined(root(), QStringLiteral("game")); }
    QString exe() const { return joined(game(), kLauncherFile); }
    // The game folder as the launcher holds it (RepJeu): with a separator.
    QString gameFolder() const { return game() + QLatin1Char(platform::kSep); }
    // The settings file of the running program: in the configuration folder,
    // named after the executable.
    QString ini() const
    {
        return joined(config(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini");
    }

    // The installed game version, as the registry holds it.
    void setGameVersion(const QString& version)
    {
        registrytest::writeValue(platform::RegistryRoot::LocalMachine, kGameKey, "Version", version.toStdString());
    }
    // A version value that is not a string.
    void setGameVersionOfAnotherType()
    {
        registrytest::writeDword(platform::RegistryRoot::LocalMachine, kGameKey, "Version");
    }
    // No version at all: the game's key is missing.
    void removeGameVersion()
    {
        registrytest::deleteEverywhere({platform::RegistryRoot::LocalMachine, kGameKey});
    }

    // A key of the registry that the test writes beside the game's: it must
    // not exist yet, and goes with the sandbox.
    void claimKey(platform::RegistryRoot root, const std::string& key)
    {
        using platform::Registry;
        for (const auto view : {Registry::View::Native, Registry::View::Wow64_32})
            if (registrytest::keyExists(root, key, view))
                refuse("the registry key " + fromUtf8(key));
        claimedKeys_.push_back({root, key});
    }

private:
    static constexpr const char* kGameKey = "SOFTWARE\\Id\\ET - QUAKE Wars";

    void claimPath(const QString& path)
    {
        if (QFileInfo::exists(path))
            refuse(path);
        claimedPaths_ << path;
    }

    [[noreturn]] static void refuse(const QString& what)
    {
        qFatal("%s exists already: the window tests work only where they can make and remove it "
               "(on Windows: a fresh Wine prefix, tests/windows/wine-run --prepare)",
               qPrintable(what));
    }

    QTemporaryDir dir_;
#ifndef Q_OS_WIN
    testenv::EnvironmentOverride home_{"HOME", (dir_.path() + "/home").toStdString()};
    testenv::EnvironmentOverride configHome_{"XDG_CONFIG_HOME", (dir_.path() + "/home/.config").toStdString()};
    testenv::EnvironmentOverride dataHome_{"XDG_DATA_HOME", (dir_.path() + "/home/.local/share").toStdString()};
#endif
    QStringList claimedPaths_;
    std::vector<registrytest::KeyRef> claimedKeys_;
};

// A fresh sandbox in which the installed game is 1.4.
inline std::unique_ptr<Sandbox> sandboxWithTheGame()
{
    auto sandbox = std::make_unique<Sandbox>();
    sandbox->setGameVersion(QStringLiteral("1.4"));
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

// Runs `answer` on each modal dialog of that type that opens while it lives;
// the code that opened it waits in its event loop meanwhile.
template <class Dialog>
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(Dialog&)> answer)
        : answer_(std::move(answer))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == answered_)
                return;
            answered_ = dialog;
            ++count_;
            answer_(*dialog);
        });
        timer_.start();
    }

    int count() const { return count_; }

private:
    std::function<void(Dialog&)> answer_;
    QTimer timer_;
    QPointer<Dialog> answered_;
    int count_ = 0;
};

// Answers each file dialog that opens while it lives as the player would:
// types `path` in its name box and accepts; keeps the folder it started in.
class FileDialogAnswerer {
public:
    explicit FileDialogAnswerer(QString path)
        : path_(std::move(path))
        , dialogs_([this](QFileDialog& dialog) {
            startedIn_ = dialog.directory().canonicalPath();
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path_);
            static_cast<QDialog&>(dialog).accept(); // QFileDialog's own accept() is protected
        })
    {
    }

    int count() const { return dialogs_.count(); }
    // Where the last dialog started, links resolved.
    const QString& startedIn() const { return startedIn_; }

private:
    QString path_;
    QString startedIn_;
    DialogAnswerer<QFileDialog> dialogs_;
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
