// One launch at a time: the commands refused while a launch is in progress
// (this window's or another launcher's), the question when the window is
// closed during a launch, and the launch left unfinished that the next start
// finishes before it looks at a demo on the command line.
#include "GuiTestSupport.h"
#include "Unit1.h"

#include "GamePaths.h"
#include "LaunchRecord.h"

#include <QDir>

#include <algorithm>

using namespace guitest;

namespace {

const platform::ProcessIdentity kOtherLauncher{999, 9};

} // namespace

class OneLaunchWindowTest : public QObject, private MainWindowFixture<TForm1> {
    Q_OBJECT

private:
    QString demo() const { return sandbox_->demos() + "/match.ndm"; }
    QString cfg() const { return sandbox_->gameUser() + "/base/etqwconfig.cfg"; }
    QString savedCfg() const { return sandbox_->gameUser() + "/TorvaneSavCFG/base/etqwconfig.cfg"; }
    QString stagedDemo() const { return sandbox_->demos() + "/TorvaneDemo.ndm"; }
    QString stagedScript() const { return sandbox_->gameUser() + "/base/demo.cfg"; }
    QString record() const { return QString::fromStdString(logic::launchRecordPath()); }
    const QString inProgress = QString::fromUtf8(logic::kLaunchInProgressMessage);

    void launch()
    {
        const auto items = ui().FileListBox1->findItems(QStringLiteral("match.ndm"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        ui().FileListBox1->setCurrentItem(items.first());
        ui().Button5->click();
        QCOMPARE(game_.starts.size(), std::size_t(1));
    }

    // The launch record of a launcher that still runs, as if it had staged
    // the demo and started its game.
    void recordAnotherLaunchersLaunch()
    {
        logic::LaunchRecord other;
        other.launcher = kOtherLauncher;
        other.startedAt = "2024-05-01 21:30:00";
        // Native paths, as a launcher writes them: the staged pair is
        // recognised against the record's own documents folder.
        other.mesDocs = QDir::toNativeSeparators(sandbox_->documents()).toStdString();
        other.modDemo = "base";
        other.repJeu = QDir::toNativeSeparators(sandbox_->game() + "/").toStdString();
        other.nomDemo = QDir::toNativeSeparators(demo()).toStdString();
        other.staged = {QDir::toNativeSeparators(stagedScript()).toStdString(),
                        QDir::toNativeSeparators(stagedDemo()).toStdString()};
        other.game = platform::ProcessIdentity{998, 9};
        QCOMPARE(logic::LaunchRecordFile().claim(other), platform::PublishResult::Published);
        game_.liveProcesses = {kOtherLauncher};
    }

    QStringList listedFiles()
    {
        QStringList names;
        for (int row = 0; row < ui().FileListBox1->count(); ++row)
            names << ui().FileListBox1->item(row)->text();
        return names;
    }

private slots:
    void init()
    {
        openSandbox();
        writeFile(cfg(), "seta original 1");
        writeFile(demo(), "ETQW 1.4 maps/valley");
        // The game rewrites its config while it runs.
        game_.onStart = [this] { writeFile(cfg(), "seta changed 1"); };
    }

    void cleanup() { closeAll(); }

    // Another launch or a .cfg pass during a launch would back up the files
    // the game changed over the only good copy, or restore them under the
    // running game: each is refused, and nothing is copied or started.
    void commandsAreRefusedWhileALaunchIsInProgress_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("anotherLauncher");
        for (const bool another : {false, true}) {
            const char* whose = another ? "another launcher's" : "this window's";
            for (const char* command : {"Lancer la démo", "double-click", "Sauvegarde des CFG", "Restauration des CFG"})
                QTest::addRow("%s, %s", command, whose) << QString::fromUtf8(command) << another;
        }
    }

    void commandsAreRefusedWhileALaunchIsInProgress()
    {
        QFETCH(QString, command);
        QFETCH(bool, anotherLauncher);
        if (anotherLauncher) {
            recordAnotherLaunchersLaunch();
            writeFile(cfg(), "seta changed 1");
            openWindow({sandbox_->exe()});
            ui().FileListBox1->setCurrentItem(
                ui().FileListBox1->findItems(QStringLiteral("match.ndm"), Qt::MatchExactly).first());
        } else {
            openWindow({sandbox_->exe()});
            launch();
        }
        const QByteArray savedBefore = readFile(savedCfg());
        const QByteArray recordBefore = readFile(record());
        ModalAnswerer boxes;

        if (command == QStringLiteral("Lancer la démo")) {
            ui().Button5->click();
        } else if (command == QStringLiteral("double-click")) {
            doubleClickItem(*ui().FileListBox1,
                            ui().FileListBox1->findItems(QStringLiteral("match.ndm"), Qt::MatchExactly).first());
        } else if (command == QStringLiteral("Sauvegarde des CFG")) {
            ui().Button6->click();
        } else {
            ui().Button7->click();
        }

        QCOMPARE(boxes.texts(), QStringList{inProgress});
        QCOMPARE(lines(*ui().Console).last(), inProgress);
        QCOMPARE(game_.starts.size(), std::size_t(anotherLauncher ? 0 : 1));
        QCOMPARE(readFile(savedCfg()), savedBefore);
        QCOMPARE(readFile(cfg()), QByteArray("seta changed 1"));
        QCOMPARE(readFile(record()), recordBefore);
        QCOMPARE(ui().Label24->text(), anotherLauncher ? QStringLiteral("Label24") : QStringLiteral("1"));
    }

    // Closing the window while its launch is in progress asks first. No
    // keeps the window and its watch; Yes closes it, and the record left
    // behind has the next start restore the files.
    void closingDuringALaunchAsksFirst_data()
    {
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("yes");
        QTest::newRow("launch, no") << true << false;
        QTest::newRow("launch, yes") << true << true;
        QTest::newRow("no launch") << false << true;
    }

    void closingDuringALaunchAsksFirst()
    {
        QFETCH(bool, launched);
        QFETCH(bool, yes);
        openWindow({sandbox_->exe()});
        if (launched)
            launch();
        ModalAnswerer boxes(yes ? QMessageBox::Yes : QMessageBox::No);

        form_->close();

        const QStringList question{QString::fromUtf8(logic::kCloseDuringLaunchQuestion)};
        QCOMPARE(boxes.texts(), launched ? question : QStringList());
        QCOMPARE(form_->isVisible(), !yes);
        QCOMPARE(QFile::exists(record()), launched);
        if (!launched)
            return;
        QVERIFY(form_->Timer2->isActive());
        QCOMPARE(readFile(stagedDemo()), QByteArray("ETQW 1.4 maps/valley"));
        if (!yes)
            return;

        // The game closes after the launcher; the next start finishes the launch.
        form_.reset();
        game_.close();
        boxes.setAnswer(QMessageBox::Ok);
        openWindow({sandbox_->exe()});
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts().last().endsWith(QStringLiteral(
                     "Vos fichiers .cfg ont été restaurés et les fichiers copiés pour la démo retirés.")),
                 qPrintable(boxes.texts().last()));
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
        QVERIFY(!QFile::exists(stagedDemo()));
        QVERIFY(!QFile::exists(stagedScript()));
        QVERIFY(!QFile::exists(record()));
    }

    // A launch left unfinished (the window went without its close, as when
    // the launcher is killed) is dealt with at the next start, before the
    // demo of the command line: finished when its game has gone, watched
    // while it runs, when that demo is refused.
    void theNextStartDealsWithAnUnfinishedLaunchBeforeItsDemo_data()
    {
        QTest::addColumn<bool>("gameRunning");
        QTest::newRow("game gone") << false;
        QTest::newRow("game running") << true;
    }

    void theNextStartDealsWithAnUnfinishedLaunchBeforeItsDemo()
    {
        QFETCH(bool, gameRunning);
        openWindow({sandbox_->exe()});
        launch();
        form_.reset();
        if (!gameRunning)
            game_.close();
        const QString otherDemo = sandbox_->root() + "/from the shell/other.ndm";
        writeFile(otherDemo, "ETQW 1.4 maps/ark");
        ModalAnswerer boxes;

        openWindow({sandbox_->exe(), otherDemo});

        const QStringList log = lines(*ui().Console);
        const auto recoveredLine = std::find_if(log.begin(), log.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Reprise du lancement inachevé"));
        });
        const int recovered = recoveredLine == log.end() ? -1 : int(recoveredLine - log.begin());
        QVERIFY2(recovered >= 0, qPrintable(log.join('\n')));
        if (!gameRunning) {
            // Finished first: the new launch backs up the player's own files.
            QCOMPARE(boxes.texts().size(), 1);
            QVERIFY(log.indexOf(QStringLiteral("Lancement de la démo")) > recovered);
            QCOMPARE(game_.starts.size(), std::size_t(2));
            QCOMPARE(readFile(savedCfg()), QByteArray("seta original 1"));
            QCOMPARE(readFile(stagedDemo()), QByteArray("ETQW 1.4 maps/ark"));
            return;
        }
        // Watched: the demo waits for the game, the window stays to follow it.
        QCOMPARE(boxes.texts(), QStringList{inProgress});
        QCOMPARE(game_.starts.size(), std::size_t(1));
        QVERIFY(form_->isVisible());
        QVERIFY(form_->Timer1->isActive());
        QCOMPARE(readFile(stagedDemo()), QByteArray("ETQW 1.4 maps/valley"));
        game_.close();
        form_->Timer1Timer();
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
        QVERIFY(!QFile::exists(record()));
        QCOMPARE(boxes.texts().size(), 2);
    }

    // A recovery takes TorvaneDemo.ndm away too: the list is read again when
    // it ends, whether the game it watched closes later or the launch is
    // finished at once before a command.
    void theFileListIsReadAgainWhenARecoveryEnds_data()
    {
        QTest::addColumn<bool>("gameRunning");
        QTest::newRow("game still running at the start") << true;
        QTest::newRow("launcher gone before a command") << false;
    }

    void theFileListIsReadAgainWhenARecoveryEnds()
    {
        QFETCH(bool, gameRunning);
        ModalAnswerer boxes;
        if (gameRunning) {
            openWindow({sandbox_->exe()});
            launch();
            form_.reset(); // killed: its record stays, its game runs on
            openWindow({sandbox_->exe()});
            QVERIFY(form_->Timer1->isActive());
        } else {
            writeFile(savedCfg(), "seta original 1");
            writeFile(stagedScript(), "// playback\n");
            writeFile(stagedDemo(), "ETQW 1.4 maps/valley");
            recordAnotherLaunchersLaunch();
            openWindow({sandbox_->exe()});
        }
        QCOMPARE(listedFiles(), QStringList({"match.ndm", "TorvaneDemo.ndm"}));

        if (gameRunning) {
            game_.close();
            form_->Timer1Timer();
        } else {
            game_.liveProcesses.clear(); // the other launcher is killed
            ui().Button6->click();
            QVERIFY(lines(*ui().Console).contains(QStringLiteral("Reprise du lancement inachevé de la démo ")
                                                  + QDir::toNativeSeparators(demo()) + " du 2024-05-01 21:30:00"));
        }

        QVERIFY(!QFile::exists(stagedDemo()));
        QVERIFY(!QFile::exists(record()));
        QCOMPARE(listedFiles(), QStringList{"match.ndm"});
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
    }

    // The documents folder moved while a launch was unfinished: the launch
    // is finished where its backup was made, in the old folder, and the
    // launcher then works in the new one.
    void anUnfinishedLaunchIsFinishedInTheDocumentsFolderItWasMadeIn()
    {
        const QString oldDocuments = joined(sandbox_->root(), "Old Documents");
        const QString oldGameUser = joined(oldDocuments, "id Software/Enemy Territory - QUAKE Wars");
        const QString oldCfg = joined(oldGameUser, "base/etqwconfig.cfg");
        const QString oldStagedDemo = joined(oldGameUser, "base/demos/TorvaneDemo.ndm");
        const QString oldStagedScript = joined(oldGameUser, "base/demo.cfg");
        writeFile(oldCfg, "seta changed by the game");
        writeFile(joined(oldGameUser, "TorvaneSavCFG/base/etqwconfig.cfg"), "seta old original");
        writeFile(oldStagedDemo, "ETQW 1.4 maps/valley");
        writeFile(oldStagedScript, "// playback\n");
        logic::LaunchRecord unfinished;
        unfinished.launcher = kOtherLauncher; // gone, as its game
        unfinished.startedAt = "2024-05-01 21:30:00";
        unfinished.mesDocs = QDir::toNativeSeparators(oldDocuments).toStdString();
        unfinished.modDemo = "base";
        unfinished.repJeu = sandbox_->gameFolder().toStdString();
        unfinished.nomDemo = demo().toStdString();
        unfinished.backupMade = true;
        unfinished.backedUp = {logic::placeInGameUserFolder(QDir::toNativeSeparators(oldCfg).toStdString(),
                                                            unfinished.mesDocs)};
        unfinished.staged = {oldStagedScript.toStdString(), oldStagedDemo.toStdString()};
        unfinished.game = platform::ProcessIdentity{998, 9};
        QCOMPARE(logic::LaunchRecordFile().claim(unfinished), platform::PublishResult::Published);
        writeFile(sandbox_->ini(), "[Form1]\nMesDocs=" + oldDocuments.toUtf8() + "\n");
        ModalAnswerer boxes;

        openWindow({sandbox_->exe()});

        QCOMPARE(readFile(oldCfg), QByteArray("seta old original"));
        QVERIFY(!QFile::exists(oldStagedDemo));
        QVERIFY(!QFile::exists(oldStagedScript));
        QVERIFY(!QFile::exists(record()));
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
        QVERIFY(!QFile::exists(joined(sandbox_->gameUser(), "TorvaneSavCFG")));
        QCOMPARE(ui().MesDocs->text(), sandbox_->documents());
    }

    // A restore that fails after the game (here a .cfg the game left
    // read-only) keeps the record: a launch or a manual backup would
    // overwrite the only copy of the original. Each is refused with the file
    // and why, offering to set the copy aside; once the file can be written,
    // the next command restores it first.
    void anUnfinishedRestoreHoldsBackWhatWouldOverwriteItsCopy_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {"Lancer la démo", "Sauvegarde des CFG"})
            QTest::newRow(command) << QString::fromUtf8(command);
    }

    void anUnfinishedRestoreHoldsBackWhatWouldOverwriteItsCopy()
    {
        QFETCH(QString, command);
        openWindow({sandbox_->exe()});
        launch();
        QVERIFY(QFile::setPermissions(cfg(), QFileDevice::ReadOwner));
        game_.close();
        ModalAnswerer boxes(QMessageBox::No);
        form_->Timer1Timer();
        QCOMPARE(boxes.texts(), QStringList{QString::fromStdString(logic::problemMessage())});
        QVERIFY(QFile::exists(record()));

        if (command == QStringLiteral("Lancer la démo"))
            ui().Button5->click();
        else
            ui().Button6->click();

        QCOMPARE(boxes.texts().size(), 2);
        const QString question = boxes.texts().last();
        QVERIFY2(question.contains(QDir::toNativeSeparators(cfg()) + " : le fichier est en lecture seule"),
                 qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("mettre leurs copies de côté")), qPrintable(question));
        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(readFile(savedCfg()), QByteArray("seta original 1"));
        QCOMPARE(readFile(cfg()), QByteArray("seta changed 1"));

        // The player makes the file writable again: the next command first
        // tries the file again, and says it is back.
        QVERIFY(QFile::setPermissions(cfg(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        ui().Button7->click();
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
        QVERIFY(!QFile::exists(record()));
        QCOMPARE(boxes.texts().size(), 3);
        QVERIFY2(boxes.texts().last().endsWith(QDir::toNativeSeparators(cfg()) + "."),
                 qPrintable(boxes.texts().last()));
    }
};

GUITEST_MAIN(OneLaunchWindowTest)
#include "tst_onelaunch.moc"
