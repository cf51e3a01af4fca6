// Program entry: the application, its title, the main window and the event
// loop, with the general error handler around every event.
#include "HandlerGuard.h"
#include "Settings.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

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

} // namespace

int main(int argc, char* argv[])
{
    LauncherApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(logic::settings::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(logic::settings::kApplicationTitle));

    Form1 = new TForm1(QApplication::arguments());
    Form1->show();
    const int status = QApplication::exec();
    delete Form1;
    return status;
}
