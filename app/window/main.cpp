// Program entry: the application, its title, the main window and the event
// loop, with the general error handler around every event.
#include "HandlerGuard.h"
#include "Settings.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

#include <exception>

namespace {

class Application : public QApplication {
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
    Application app(argc, argv);
    Application::setApplicationName(QString::fromUtf8(logic::settings::kApplicationTitle));
    Application::setApplicationDisplayName(QString::fromUtf8(logic::settings::kApplicationTitle));

    Form1 = new TForm1(Application::arguments());
    Form1->setAttribute(Qt::WA_DeleteOnClose);
    Form1->show();
    return Application::exec();
}
