// Program entry: the application, its title, the main window and the event
// loop, with the general error handler around every event.
#include "HandlerGuard.h"
#include "Settings.h"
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
            HandlerGuard::showError(activeWindow(), QString::fromUtf8(error.what()));
            return false;
        }
    }
};

// The command line with the executable's full path first, as the game folder
// is taken from it. A relative path is made absolute without following
// links, so a launcher linked into the game folder finds etqw.exe there.
QStringList commandLine()
{
    QStringList arguments = QApplication::arguments();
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

    Form1 = new TForm1(commandLine());
    Form1->show();
    const int status = QApplication::exec();
    delete Form1;
    return status;
}
