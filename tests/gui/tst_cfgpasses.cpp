// The .cfg backup and restore buttons of the main window, and the commands
// held back while a pass or a launch yields to the event loop.
#include "GuiTestSupport.h"
#include "Unit1.h"

#include <functional>
#include <memory>
#include <utility>

using namespace guitest;

namespace {

// The match is on the start of the line and respects case: "Restauration de" finds both the
// per-file lines and the final count, but not "Tentative de restauration de".
int countLinesStartingWith(const QStringList& lines, const QString& prefix)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

// The main window, with a hook on its yields to the event loop.
class YieldingForm : public TForm1 {
public:
    using TForm1::TForm1;
    // Runs once, at the next yield.
    std::function<void()> onYield;

    void processMessages() override
    {
        // The hook is taken out of onYield before it runs, so a yield caused by the hook itself
        // finds none and cannot start it again.
        if (const std::function<void()> hook = std::exchange(onYield, nullptr))
            hook();
        TForm1::processMessages();
    }
};

} // namespace

// The tests click the backup, restore and launch buttons on a small game user folder, then compare
// the files, the lists, the counters, the console and the boxes. A click returns once its pass is
// over, so results are read right after it. To act in the middle of a pass, a test uses either the
// answerer's callback, while a box is open, or the form's onYield.
class CfgPassesWindowTest : public QObject, private MainWindowFixture<YieldingForm> {
    Q_OBJECT

private:
    QString live(const QString& relative) const { return joined(sandbox_->gameUser(), relative); }
    // The copies mirror the live tree inside the game user folder itself, so a later backup walks
    // a tree that contains them.
    QString backup(const QString& relative) const { return joined(sandbox_->gameUser(), "TorvaneSavCFG/" + relative); }

    void makeReadOnly(const QString& path)
    {
        // A failed QVERIFY leaves only this helper, not the test that called it.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }

private slots:
    void init()
    {
        openSandbox();
        // One .cfg at the root and one in a sub-folder make every full pass count 2; the .txt file
        // shows that other extensions are passed over. The demo gives the launch tests a row to
        // select.
        writeFile(live("autoexec.cfg"), "root");
        writeFile(live("base/etqwconfig.cfg"), "bind x");
        writeFile(live("base/notes.txt"), "not a cfg");
        writeFile(joined(sandbox_->demos(), "match.ndm"), "ETQW 1.4 maps/valley");
        openWindow({sandbox_->exe()});
    }

    void cleanup() { closeAll(); }

    void backupListsCountsCopiesAndConfirms()
    {
        ModalAnswerer boxes;
        ui().Button6->click();

        QCOMPARE(boxes.texts(), QStringList{"Tous les fichiers CFG ont été sauvegardés dans "
                                            + joined(sandbox_->gameUser(), "TorvaneSavCFG")});
        // A folder's files come before its sub-folders.
        QCOMPARE(lines(*ui().Memo1), QStringList({live("autoexec.cfg"), live("base/etqwconfig.cfg")}));
        QCOMPARE(ui().Memo3->toPlainText(), QString());
        QCOMPARE(ui().Label24->text(), QStringLiteral("2"));
        QCOMPARE(ui().Label25->text(), QStringLiteral("0"));
        QCOMPARE(form_->FileCount, 2);
        // The folder count is expected to be 0 even though one of the two files was found in base.
        QCOMPARE(form_->DirCount, 0);
        QVERIFY(form_->OkFlag);
        QCOMPARE(readFile(backup("autoexec.cfg")), QByteArray("root"));
        QCOMPARE(readFile(backup("base/etqwconfig.cfg")), QByteArray("bind x"));
        QVERIFY(!QFile::exists(backup("base/notes.txt")));
        // mid(2) leaves out the two console lines that precede the backup's own.
        QCOMPARE(lines(*ui().Console).mid(2), QStringList({
            "Sauvegarde de : " + backup("autoexec.cfg") + " réussie",
            "Sauvegarde de : " + backup("base/etqwconfig.cfg") + " réussie",
            QStringLiteral("Sauvegarde de 2 fichiers"),
        }));

        // A second backup meets the copies of the first but neither lists nor
        // counts them.
        writeFile(live("base/etqwconfig.cfg"), "bind y");
        // By now four .cfg files lie below the game user folder, two live and two copies, so a
        // result of 2 shows that the copies are skipped and the counter starts afresh. The changed
        // text shows that an existing copy is overwritten.
        ui().Button6->click();
        QCOMPARE(ui().Label24->text(), QStringLiteral("2"));
        QCOMPARE(lines(*ui().Memo1).size(), 2);
        QCOMPARE(readFile(backup("base/etqwconfig.cfg")), QByteArray("bind y"));
        QCOMPARE(boxes.texts().size(), 2);
    }

    void restorePutsTheFilesBackWithoutABox()
    {
        ModalAnswerer boxes;
        ui().Button6->click();
        // One file is missing and the other altered, so the restore has to both create and
        // overwrite.
        QFile::remove(live("autoexec.cfg"));
        writeFile(live("base/etqwconfig.cfg"), "changed by the game");
        // Filled beforehand, so that finding it empty later proves the restore cleared it.
        ui().Memo3->setPlainText(QStringLiteral("Memo3"));
        const int logBefore = lines(*ui().Console).size();

        ui().Button7->click();

        QCOMPARE(boxes.texts().size(), 1); // the backup's box only
        QCOMPARE(readFile(live("autoexec.cfg")), QByteArray("root"));
        QCOMPARE(readFile(live("base/etqwconfig.cfg")), QByteArray("bind x"));
        // A restore lists the files it reads, hence the backup paths here, while its success lines
        // name the live paths.
        QCOMPARE(lines(*ui().Memo1), QStringList({backup("autoexec.cfg"), backup("base/etqwconfig.cfg")}));
        QCOMPARE(ui().Memo3->toPlainText(), QString());
        QCOMPARE(ui().Label24->text(), QStringLiteral("2"));
        QCOMPARE(ui().Label25->text(), QStringLiteral("0"));
        QCOMPARE(lines(*ui().Console).mid(logBefore), QStringList({
            "Tentative de restauration de " + backup("autoexec.cfg"),
            "Restauration de : " + live("autoexec.cfg") + " réussie",
            "Tentative de restauration de " + backup("base/etqwconfig.cfg"),
            "Restauration de : " + live("base/etqwconfig.cfg") + " réussie",
            QStringLiteral("Restauration de 2 fichiers"),
        }));
    }

    void aReadOnlyCfgGivesItsBoxThenTheFailure()
    {
        const QString locked = live("base/etqwconfig.cfg");
        makeReadOnly(locked);
        ModalAnswerer boxes;
        QStringList logWhileFirstBoxOpen;
        // Keeps the console as it was at the first box. The added "(box)" makes the list non-empty
        // even if the console was blank, so the second box cannot replace it.
        boxes.setBeforeAnswer([&](QMessageBox&) {
            if (logWhileFirstBoxOpen.isEmpty())
                logWhileFirstBoxOpen = lines(*ui().Console) << QStringLiteral("(box)");
        });

        ui().Button6->click();

        QCOMPARE(boxes.texts(), QStringList({locked + " est ReadOnly", QStringLiteral("La sauvegarde a échoué")}));
        QCOMPARE(boxes.titles(), QStringList(2, QStringLiteral("Torvane DemoLauncher")));
        // The line follows the box, once it is closed.
        QVERIFY(!logWhileFirstBoxOpen.contains(locked + " est ReadOnly"));
        QVERIFY(lines(*ui().Console).contains(locked + " est ReadOnly"));
        QVERIFY(!form_->OkFlag);
        QVERIFY(!QFile::exists(backup("base/etqwconfig.cfg")));
        QVERIFY(QFileInfo(backup("base")).isDir()); // made before the read-only test
        // The label counts the files found, not those copied: it shows 2 although one was refused.
        // The refusal does not end the pass either, as the other file is still copied.
        QCOMPARE(ui().Label24->text(), QStringLiteral("2"));
        QCOMPARE(readFile(backup("autoexec.cfg")), QByteArray("root"));

        // The next backup without the lock succeeds again.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ui().Button6->click();
        // OkFlag is true again, so an earlier failure does not carry over into the next pass.
        QVERIFY(form_->OkFlag);
        QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Tous les fichiers CFG")));
    }

    void aGameUserFolderWithoutCfgFilesBacksUpNothingAndSucceeds()
    {
        QFile::remove(live("autoexec.cfg"));
        QFile::remove(live("base/etqwconfig.cfg"));
        ModalAnswerer boxes;
        ui().Button6->click();
        QCOMPARE(ui().Label24->text(), QStringLiteral("0"));
        QCOMPARE(ui().Label25->text(), QStringLiteral("0"));
        QCOMPARE(ui().Memo1->toPlainText(), QString());
        // Finding nothing counts as success: the total is still logged and the usual confirmation
        // shown.
        QCOMPARE(lines(*ui().Console).last(), QStringLiteral("Sauvegarde de 0 fichiers"));
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Tous les fichiers CFG")));
    }

    // While a backup waits on its read-only box (alone or inside a launch's
    // staging), the commands that would start another pass or launch do
    // nothing: no second pass, no box of theirs, no game started.
    void commandsAreHeldBackWhileAPassYields_data()
    {
        QTest::addColumn<bool>("throughLaunch");
        QTest::newRow("backup button") << false;
        QTest::newRow("launch button") << true;
    }

    void commandsAreHeldBackWhileAPassYields()
    {
        QFETCH(bool, throughLaunch);
        makeReadOnly(live("base/etqwconfig.cfg"));
        ui().FileListBox1->setCurrentRow(0); // a launch would have a demo
        // Makes sure a demo is really chosen; without one, a launch could fail to start for that
        // reason and the test would prove nothing.
        QCOMPARE(ui().NomDemoExplorateur->text(), joined(sandbox_->demos(), "match.ndm"));
        ModalAnswerer boxes;
        bool heldBackDuringPass = false;
        boxes.setBeforeAnswer([&](QMessageBox&) {
            // The open box's text is already recorded when this callback runs, so a size of 1
            // means the first box. On later boxes the clicks are not repeated.
            if (boxes.texts().size() != 1)
                return;
            heldBackDuringPass = form_->commandsHeldBack();
            ui().Button6->click();
            ui().Button7->click();
            ui().Button5->click();
            // A double click on a demo is tried as well, as a further way to launch besides
            // Button5.
            doubleClickItem(*ui().FileListBox1, ui().FileListBox1->item(0));
        });

        (throughLaunch ? ui().Button5 : ui().Button6)->click();

        QVERIFY(heldBackDuringPass);
        QVERIFY(!form_->commandsHeldBack());
        // The same refused file ends differently: a launch reports its own problem message, the
        // backup button the failed backup.
        const QString secondBox = throughLaunch
            ? QString::fromStdString(logic::problemMessage())
            : QStringLiteral("La sauvegarde a échoué");
        QCOMPARE(boxes.texts(), QStringList({live("base/etqwconfig.cfg") + " est ReadOnly", secondBox}));
        const QStringList log = lines(*ui().Console);
        // The total is logged even when a file was refused; a second pass would have added another
        // such line.
        QCOMPARE(countLinesStartingWith(log, QStringLiteral("Sauvegarde de 2 fichiers")), 1);
        QCOMPARE(countLinesStartingWith(log, QStringLiteral("Restauration de")), 0);
        QCOMPARE(countLinesStartingWith(log, QStringLiteral("Lancement de la démo")), 0);
        QCOMPARE(countLinesStartingWith(log, QStringLiteral("Problème lors de la sauvegarde")), throughLaunch ? 1 : 0);
        QVERIFY(game_.starts.empty());

        // Once the pass is over the buttons work again.
        ui().Button7->click();
        // Only autoexec.cfg reached the backup, since the read-only file was refused, so there is
        // one file to restore.
        QCOMPARE(lines(*ui().Console).last(), QStringLiteral("Restauration de 1 fichiers"));
    }

    void commandsAreHeldBackWhileARestoreYields()
    {
        ModalAnswerer boxes;
        ui().Button6->click();
        ui().FileListBox1->setCurrentRow(0);
        bool heldBack = false;
        // Set after the first backup, so that it is the restore's first yield that runs it. If the
        // restore never yielded, heldBack would stay false and the test would fail.
        form_->onYield = [&] {
            heldBack = form_->commandsHeldBack();
            ui().Button6->click();
            ui().Button7->click();
            ui().Button5->click();
        };

        ui().Button7->click();

        QVERIFY(heldBack);
        QCOMPARE(boxes.texts().size(), 1); // the first backup's box only
        const QStringList log = lines(*ui().Console);
        // This single line comes from the backup made before the restore; the click inside the
        // hook must not add a second.
        QCOMPARE(countLinesStartingWith(log, QStringLiteral("Sauvegarde de 2 fichiers")), 1);
        QCOMPARE(countLinesStartingWith(log, QStringLiteral("Restauration de 2 fichiers")), 1);
        QVERIFY(game_.starts.empty());
        // The list still shows backup paths; a backup started by the hook would have put live
        // paths there.
        QCOMPARE(lines(*ui().Memo1), QStringList({backup("autoexec.cfg"), backup("base/etqwconfig.cfg")}));
    }
};

GUITEST_MAIN(CfgPassesWindowTest)
#include "tst_cfgpasses.moc"
