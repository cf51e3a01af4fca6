// Program entry: the application, its title, Qt's texts in French, the main
// window and the event loop, with the general error handler around every
// event.
#include "HandlerGuard.h"
#include "QtTranslation.h"
#include "Settings.h"
#include "SystemText.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

class LauncherApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            HandlerGuard::showError(activeWindow(), systemtext::forDisplay(error.what()));
            return false;
        }
    }
};

// The command line with the executable's full path first, as the game folder
// is taken from it. A relative path is made absolute without following
// links, so a launcher linked into the game folder finds etqw.exe there.
// `argc` and `argv` are what the application left of them.
QStringList commandLine(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    // Qt reads them from the system's wide command line.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    QStringList arguments = QApplication::arguments();
#else
    // The bytes the system gave, so that a demo whose name is not UTF-8 opens.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << systemtext::fromSystem(argv[i]);
#endif
    const QString invoked = arguments.value(0);
    arguments[0] = invoked.contains(QLatin1Char('/')) || invoked.contains(QLatin1Char('\\'))
        ? QFileInfo(invoked).absoluteFilePath()
        : QApplication::applicationFilePath();
    arguments[0] = QDir::toNativeSeparators(QDir::cleanPath(arguments[0]));
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    LauncherApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(logic::settings::kApplicationTitle));
    installQtTranslation(app);

    Form1 = new TForm1(commandLine(argc, argv));
    Form1->show();
    const int status = QApplication::exec();
    delete Form1;
    return status;
}
