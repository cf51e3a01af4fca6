// Helpers for the window tests: a sandbox with a game folder and a home
// folder, and an answerer for the modal boxes the code under test opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <platform/Platform.h>

#include <functional>

namespace guitest {

inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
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
        writeFile(QString::fromStdString(platform::registryFilePath()),
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\n" + versionLine + "\n");
    }

private:
    QTemporaryDir dir_;
};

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
    const QStringList& texts() const { return texts_; }
    const QStringList& titles() const { return titles_; }
    QList<QMessageBox::Icon> icons() const { return icons_; }

private:
    void respond()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts_ << box->text();
        titles_ << box->windowTitle();
        icons_ << box->icon();
        QAbstractButton* button = box->button(answer_);
        if (!button)
            button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                          : box->buttons().value(0);
        button->click();
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
    QStringList texts_;
    QStringList titles_;
    QList<QMessageBox::Icon> icons_;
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
