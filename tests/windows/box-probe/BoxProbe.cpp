// box_probe: the least Qt program that shows what the launcher's window does
// with boxes and lists, for looking at Qt's drawing under Wine apart from
// the launcher: a main window with a combo box, and after a second and a
// half either a parented QMessageBox::question (as the launcher's boxes are
// parented) or, with --list, the combo box's list opened.
//
//   box_probe.exe [--list]
//
// Its windows are titled "Probe main" and "Probe box".
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool openList = QApplication::arguments().contains(QStringLiteral("--list"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Probe main"));
    auto* layout = new QVBoxLayout(&window);
    auto* drives = new QComboBox;
    drives->addItems({QStringLiteral("C:\\"), QStringLiteral("D:\\"), QStringLiteral("Z:\\")});
    layout->addWidget(drives);
    layout->addWidget(new QLabel(QStringLiteral("Main window of the probe")));
    window.resize(500, 350);
    window.show();

    QTimer::singleShot(1500, &window, [&window, drives, openList] {
        if (openList) {
            drives->showPopup();
            return;
        }
        QMessageBox::question(&window, QStringLiteral("Probe box"),
                              QString::fromUtf8("Version du jeu : 1.4  Version de la démo : 1.2"));
    });
    return QApplication::exec();
}
