// Qt's own texts in the launcher read French once the program has installed
// its built-in catalogue: the buttons of its boxes and the context menu of
// its log.
#include "GuiTestSupport.h"
#include "QtTranslation.h"
#include "Unit1.h"

#include <QAction>
#include <QMenu>

#include <memory>

using namespace guitest;

namespace {

// A text as the user reads it: without its shortcut marks and key.
QString shown(const QString& text)
{
    return QString(text).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

} // namespace

class QtTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installQtTranslation(*qApp)); }

    void theQuestionIsAnsweredWithOuiOrNon()
    {
        Sandbox sandbox;
        TForm1 form({sandbox.exe()});
        ModalAnswerer boxes(QMessageBox::No);
        QStringList buttons;
        boxes.setBeforeAnswer([&](QMessageBox& box) {
            for (const QAbstractButton* button : box.buttons())
                buttons << shown(button->text());
        });

        QVERIFY(!form.confirm(logic::kCloseDuringLaunchQuestion));

        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Non"), QStringLiteral("Oui")}));
    }

    void theLogsContextMenuReadsFrench()
    {
        Sandbox sandbox;
        TForm1 form({sandbox.exe()});
        const std::unique_ptr<QMenu> menu(form.ui.Console->createStandardContextMenu());
        QStringList entries;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << shown(action->text());

        QVERIFY2(entries.contains(QStringLiteral("Copier")), qPrintable(entries.join(", ")));
        QVERIFY2(entries.contains(QStringLiteral("Tout sélectionner")), qPrintable(entries.join(", ")));
    }
};

GUITEST_MAIN(QtTextsTest)
#include "tst_qttexts.moc"
