// Launching a demo from the main window, the watch on the game's console
// window and the cleanup after it, with the game replaced by a recorder.
#include "GameVersion.h"
#include "GuiTestSupport.h"
#include "Unit1.h"

#include <memory>

using namespace guitest;

// A demo is launched through the real window while game_ records the start instead of running
// anything. The launch saves the config, stages the script and the demo and starts the game;
// Timer2 then holds the watch back, and Timer1 polls until the game has been seen and is gone,
// which sets off the restoration. Most tests call the timer slots themselves through
// endTheStartDelay(), poll() and pollAfterTheGameClosed(), in that order, so they wait for no real
// clock. init() prepares the files but opens no window, because each test chooses the command line
// and the state the startup finds.
class LaunchWindowTest : public QObject, private MainWindowFixture<TForm1> {
    Q_OBJECT

private:
    QString demo(const QString& name) const { return joined(sandbox_->demos(), name); }
    QString cfg() const { return joined(sandbox_->gameUser(), "base/etqwconfig.cfg"); }
    // Where the staged files really lie, and how the log names them (after
    // the mod text "Base").
    QString stagedDemo() const { return joined(sandbox_->demos(), "TorvaneDemo.ndm"); }
    QString stagedScript() const { return joined(sandbox_->gameUser(), "base/demo.cfg"); }
    QString stagedDemoAsLogged() const { return joined(sandbox_->gameUser(), "Base/demos/TorvaneDemo.ndm"); }
    // Ends with a separator: the expected texts append file names such as "etqw.exe" to it
    // directly.
    QString repJeu() const { return sandbox_->gameFolder(); }

    // Checks that the name is listed exactly once before taking the first match.
    void select(const QString& name)
    {
        const auto items = ui().FileListBox1->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        ui().FileListBox1->setCurrentItem(items.first());
    }

    // Button5 acts on the selected entry, so the selection has to come first.
    void launch(const QString& name)
    {
        select(name);
        ui().Button5->click();
    }

    // The start delay is over; the test then calls each poll itself, so the
    // poll timer is slowed down to keep it from ticking in between.
    void endTheStartDelay()
    {
        // Called directly in place of the ten second wait. It must start Timer1, which is checked
        // before the interval is changed to one hour.
        form_->Timer2Timer();
        QVERIFY(form_->Timer1->isActive());
        form_->Timer1->setInterval(3600 * 1000);
    }

    // Polls while the game's process runs, its window there or not.
    void poll(bool windowPresent, int times = 1)
    {
        // Set before the polls, since each poll looks at the window's state anew. The process
        // itself goes on running until game_.close().
        game_.windowPresent = windowPresent;
        for (int i = 0; i < times; ++i)
            form_->Timer1Timer();
    }

    // The game closes: the next poll finds it gone.
    void pollAfterTheGameClosed()
    {
        game_.close();
        form_->Timer1Timer();
    }

    // Keeps the order of the rows, so a comparison checks the sorting as well as the names.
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
        // Comes first, because cfg() and demo() build their paths from the sandbox.
        openSandbox();
        writeFile(cfg(), "seta original 1");
        // The sandbox's game is version 1.4, so match.ndm may be launched and old.ndm, with 1.3,
        // is refused.
        writeFile(demo("match.ndm"), "ETQW 1.4 maps/valley");
        writeFile(demo("old.ndm"), "ETQW 1.3 maps/valley");
        // The game rewrites its config while it runs.
        game_.onStart = [this] { writeFile(cfg(), "seta changed 1"); };
    }

    void cleanup() { closeAll(); }

    void launchWithNothingSelectedOnlyClearsTheSelectedPath()
    {
        openWindow({sandbox_->exe()});
        // A made-up path that belongs to no selection; the click has to wipe it.
        ui().NomDemoExplorateur->setText(QStringLiteral("stale"));
        const QString log = ui().Console->toPlainText();
        ModalAnswerer boxes;

        ui().Button5->click();
        // Gives a box or a start that is put off to the event loop time to show up before the test
        // claims there was none.
        QTest::qWait(50);

        QCOMPARE(ui().NomDemoExplorateur->text(), QString());
        QCOMPARE(ui().Console->toPlainText(), log);
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(game_.starts.empty());
        QVERIFY(!form_->Timer2->isActive());
        // Still the text from the layout, so no launch has written a demo name there.
        QCOMPARE(ui().NomDemo->text(), QStringLiteral("NomDemo"));
    }

    void aMatchingDemoIsStagedAndTheGameStarted_data()
    {
        QTest::addColumn<bool>("avecDemoCfg");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QString>("parameters");
        // The demo is played under its staged name, whatever the chosen file is called. Ticking
        // AvecDemoCFG only adds the "+exec" part at the end.
        const QString play = QStringLiteral("+set fs_game Base +playnetdemo \"TorvaneDemo.ndm\"");
        QTest::newRow("button, script") << true << false << play + " +exec demo.cfg";
        QTest::newRow("button, no script") << false << false << play;
        QTest::newRow("double-click, script") << true << true << play + " +exec demo.cfg";
    }

    void aMatchingDemoIsStagedAndTheGameStarted()
    {
        QFETCH(bool, avecDemoCfg);
        QFETCH(bool, doubleClick);
        QFETCH(QString, parameters);
        openWindow({sandbox_->exe()});
        ui().AvecDemoCFG->setChecked(avecDemoCfg);
        ModalAnswerer boxes;

        // Both ways in must lead to the same launch, so all checks below are shared.
        if (doubleClick) {
            // An item that was not selected: the first click selects it.
            doubleClickItem(*ui().FileListBox1,
                            ui().FileListBox1->findItems(QStringLiteral("match.ndm"), Qt::MatchExactly).first());
        } else {
            launch(QStringLiteral("match.ndm"));
        }

        QVERIFY(boxes.texts().isEmpty());
        QCOMPARE(ui().NomDemoExplorateur->text(), demo("match.ndm"));
        QCOMPARE(ui().NomDemo->text(), demo("match.ndm"));
        // match.ndm names no mod, so the default "Base" is used, which is also what goes into
        // fs_game.
        QCOMPARE(ui().ModDemo->text(), QStringLiteral("Base"));
        QCOMPARE(readFile(stagedDemo()), QByteArray("ETQW 1.4 maps/valley"));
        // Holds for the row without the script too: demo.cfg is copied in either case, and the
        // check box decides only whether the game is told to run it.
        QCOMPARE(readFile(stagedScript()), QByteArray("// playback\n"));
        // The recorder has rewritten the config by now, so the original text here proves that the
        // copy was saved before the game started.
        QCOMPARE(readFile(joined(sandbox_->gameUser(), "TorvaneSavCFG/base/etqwconfig.cfg")), QByteArray("seta original 1"));
        QVERIFY(form_->OkFlag);
        QCOMPARE(ui().Label24->text(), QStringLiteral("1"));

        const QStringList log = lines(*ui().Console);
        // Only the last four lines count, as the startup has logged before them. They fix the
        // order: save, copy the script, copy the demo, start.
        QCOMPARE(log.mid(log.size() - 4), QStringList({
            QStringLiteral("Sauvegarde de 1 fichiers"),
            "Copie de " + repJeu() + "demo.cfg réussie",
            "Copie de la démo " + demo("match.ndm") + " dans le répertoire " + stagedDemoAsLogged() + " réussie",
            QStringLiteral("Lancement de la démo"),
        }));

        // Checked before the first start is read. The cast gives both sides the same type, which
        // QCOMPARE asks for.
        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(game_.starts[0].program), repJeu() + "etqw.exe");
        QCOMPARE(QString::fromStdString(game_.starts[0].parameters), parameters);
        QCOMPARE(QString::fromStdString(game_.starts[0].workingFolder), repJeu());
        // Right after the launch only the start delay runs; polling begins when it is over, and
        // the game has not been seen yet.
        QVERIFY(form_->Timer2->isActive());
        QCOMPARE(form_->Timer2->interval(), 10000);
        QVERIFY(!form_->Timer1->isActive());
        QVERIFY(!form_->watch().gameSeen());
    }

    void aDemoOfAnotherVersionIsRefused()
    {
        openWindow({sandbox_->exe()});
        form_->Timer1->start(3600 * 1000); // a watch still polling stays as it is
        ModalAnswerer boxes;

        launch(QStringLiteral("old.ndm"));

        // The box with both versions comes first, the general problem message second.
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Version du jeu : 1.4  Version de la démo : 1.3"),
                                             QString::fromStdString(logic::problemMessage())}));
        QVERIFY(boxes.texts().last().endsWith(QStringLiteral("support@torvane.example.org")));
        const QStringList log = lines(*ui().Console);
        QCOMPARE(log.mid(log.size() - 2), QStringList({
            QStringLiteral("Le version du jeu ne correspond pas avec la version de la démo"),
            QStringLiteral("Problème lors de la sauvegarde"),
        }));
        // The search minds upper and lower case, so the line "Problème lors de la sauvegarde" just
        // above does not match. No saving has begun.
        QVERIFY(!log.join('\n').contains(QStringLiteral("Sauvegarde de")));
        QVERIFY(!form_->OkFlag);
        QVERIFY(game_.starts.empty());
        QVERIFY(!form_->Timer2->isActive());
        QVERIFY(form_->Timer1->isActive());
        // The version is compared before any file is touched: no copy and no save folder may exist
        // after a refusal.
        QVERIFY(!QFile::exists(stagedDemo()));
        QVERIFY(!QFile::exists(stagedScript()));
        QVERIFY(!QFile::exists(joined(sandbox_->gameUser(), "TorvaneSavCFG")));
    }

    // An installed version that cannot be read says nothing of the demos the
    // game plays: none is launched, not even one without a version marker
    // (shown as "Inconnue", as the version the window shows then), and the
    // box says where the version is looked for.
    void anUnknownInstalledVersionLaunchesNothing_data()
    {
        QTest::addColumn<QString>("registry");
        QTest::addColumn<QByteArray>("demoContent");
        // Three broken registry states times two demos give six rows. The demo with a 1.4 marker
        // shows that even a readable demo version does not help.
        for (const char* registry : {"no key", "empty value", "value of another type"}) {
            QTest::addRow("%s, demo 1.4", registry) << registry << QByteArray("ETQW 1.4 maps/valley");
            QTest::addRow("%s, demo without marker", registry) << registry << QByteArray("no marker at all");
        }
    }

    void anUnknownInstalledVersionLaunchesNothing()
    {
        QFETCH(QString, registry);
        QFETCH(QByteArray, demoContent);
        // The version has to be spoilt before the window opens, because the startup already reads
        // it.
        if (registry == QStringLiteral("no key"))
            sandbox_->removeGameVersion();
        else if (registry == QStringLiteral("empty value"))
            sandbox_->setGameVersion(QString());
        else
            sandbox_->setGameVersionOfAnotherType();
        writeFile(demo("plain.ndm"), demoContent);
        // In place before the window opens, since the startup may raise a box of its own that
        // would otherwise wait for an answer.
        ModalAnswerer boxes;
        openWindow({sandbox_->exe()});
        // The type error ends the startup before the browser is pointed at
        // the demos: the player opens the folder.
        ui().DirectoryListBox1->setDirectory(sandbox_->demos());
        // Boxes from the startup are counted here and skipped below, so that only those of the
        // launch are compared.
        const qsizetype boxesAtStart = boxes.texts().size();

        launch(QStringLiteral("plain.ndm"));

        const QString unknown = QString::fromStdString(logic::unknownGameVersionMessage());
        QCOMPARE(boxes.texts().mid(boxesAtStart),
                 QStringList({unknown, QString::fromStdString(logic::problemMessage())}));
        QVERIFY(unknown.contains(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars, valeur Version")));
        // The whole message must be one line of the log, since lines() gives single lines and
        // contains() looks for an equal one.
        QVERIFY(lines(*ui().Console).contains(unknown));
        QVERIFY(game_.starts.empty());
        QVERIFY(!form_->Timer2->isActive());
        QVERIFY(!QFile::exists(stagedDemo()));
        QVERIFY(!QFile::exists(stagedScript()));
        QVERIFY(!QFile::exists(joined(sandbox_->gameUser(), "TorvaneSavCFG")));
        // The recorder would have rewritten the config at a start, so the original text is a
        // second sign that the game was not run.
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
        QVERIFY(!QFile::exists(QString::fromStdString(logic::launchRecordPath())));
    }

    void aGameSeenThreeTimesThenClosedIsCleanedUp()
    {
        openWindow({sandbox_->exe()});
        launch(QStringLiteral("match.ndm"));
        // The config must differ from the saved one here, or the restoration checked at the end
        // would prove nothing.
        QCOMPARE(readFile(cfg()), QByteArray("seta changed 1"));
        ModalAnswerer boxes;

        endTheStartDelay();
        QVERIFY(!form_->Timer2->isActive());
        poll(false, 2); // not there yet: nothing happens
        const int logBefore = lines(*ui().Console).size();
        // Three sightings add three lines, numbered 1 to 3.
        poll(true, 3);
        QVERIFY(form_->watch().gameSeen());
        poll(false); // its console is gone, its process still saving
        // A missing window alone is not the end: while the process runs, the poll logs nothing and
        // restores nothing. Restoring now could be undone by the game writing its config on exit.
        QCOMPARE(lines(*ui().Console).size(), logBefore + 3);
        pollAfterTheGameClosed();

        // Starts at the first sighting. The config is put back before the script and the staged
        // demo are deleted, and each step logs its result.
        QCOMPARE(lines(*ui().Console).mid(logBefore), QStringList({
            QStringLiteral("Le jeu est lancé ... 1"),
            QStringLiteral("Le jeu est lancé ... 2"),
            QStringLiteral("Le jeu est lancé ... 3"),
            QStringLiteral("Le jeu est fermé, lancement de la restauration ..."),
            "Tentative de restauration de " + joined(sandbox_->gameUser(), "TorvaneSavCFG/base/etqwconfig.cfg"),
            "Restauration de : " + cfg() + " réussie",
            QStringLiteral("Restauration de 1 fichiers"),
            "Effacement de " + repJeu() + "demo.cfg réussi",
            "Effacement de la démo " + demo("match.ndm") + " dans le répertoire " + stagedDemoAsLogged() + " réussi",
        }));
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
        QVERIFY(!QFile::exists(stagedDemo()));
        QVERIFY(!QFile::exists(stagedScript()));
        // Only the staged copy goes; the player's own file stays.
        QVERIFY(QFile::exists(demo("match.ndm")));
        QCOMPARE(game_.pauses, 1);
        QVERIFY(!form_->Timer1->isActive());
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(form_->OkFlag);
        QVERIFY(form_->isVisible());
    }

    void aPollDuringTheCleanupStartsNoSecondOne()
    {
        openWindow({sandbox_->exe()});
        launch(QStringLiteral("match.ndm"));
        endTheStartDelay();
        poll(true);
        // The cleanup pauses once, and the hook uses that moment to poll again, first with the
        // game gone and then with its window back. It has to be set before the closing poll, which
        // runs the cleanup.
        game_.onPause = [this] { pollAfterTheGameClosed(); poll(true); };
        pollAfterTheGameClosed();

        const QString log = ui().Console->toPlainText();
        // Each line appears once. The single "Le jeu est lancé" comes from the poll before the
        // cleanup, so the two polls inside the pause left no trace.
        QCOMPARE(log.count(QStringLiteral("Le jeu est fermé")), 1);
        QCOMPARE(log.count(QStringLiteral("Effacement de la démo")), 1);
        QCOMPARE(log.count(QStringLiteral("Le jeu est lancé")), 1);
        QCOMPARE(game_.pauses, 1);
        QVERIFY(form_->OkFlag);
    }

    // After the cleanup a failure shows the problem box first; the window
    // then closes when "Fermer après la démo" is ticked.
    void theEndOfTheWatch_data()
    {
        // All four combinations, because closing the window and failing the cleanup must not
        // influence each other.
        QTest::addColumn<bool>("closeAfterDemo");
        QTest::addColumn<bool>("demoLeftReadOnly");
        QTest::newRow("clean, stays open") << false << false;
        QTest::newRow("clean, closes") << true << false;
        QTest::newRow("failed, stays open") << false << true;
        QTest::newRow("failed, closes") << true << true;
    }

    void theEndOfTheWatch()
    {
        QFETCH(bool, closeAfterDemo);
        QFETCH(bool, demoLeftReadOnly);
        openWindow({sandbox_->exe()});
        ui().CheckBox2->setChecked(closeAfterDemo);
        launch(QStringLiteral("match.ndm"));
        endTheStartDelay();
        poll(true);
        // A staged demo that cannot be deleted fails the cleanup (one
        // already gone would not).
        if (demoLeftReadOnly)
            QVERIFY(QFile::setPermissions(stagedDemo(), QFileDevice::ReadOwner));
        ModalAnswerer boxes;
        bool visibleAtBox = false;
        // Looks at the window while the box is still open. After the poll it may be closed
        // already, and the order of box and closing could no longer be told.
        boxes.setBeforeAnswer([&](QMessageBox&) { visibleAtBox = form_->isVisible(); });

        pollAfterTheGameClosed();

        const QStringList expectedBoxes = demoLeftReadOnly
            ? QStringList{QString::fromStdString(logic::problemMessage())}
            : QStringList{};
        QCOMPARE(boxes.texts(), expectedBoxes);
        // Checked only for a failure, as without a box the hook never runs and the flag stays
        // false.
        if (demoLeftReadOnly) {
            QVERIFY(visibleAtBox);
            QCOMPARE(lines(*ui().Console).last(), "Effacement de la démo " + demo("match.ndm")
                         + " dans le répertoire " + stagedDemoAsLogged() + " a échoué");
        }
        QCOMPARE(form_->OkFlag, !demoLeftReadOnly);
        QCOMPARE(form_->isVisible(), !closeAfterDemo);
        QVERIFY(!form_->Timer1->isActive());
        // One failed deletion does not stop the rest: the script is gone and the config restored
        // in all four rows.
        QVERIFY(!QFile::exists(stagedScript()));
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
    }

    // The cleanup takes TorvaneDemo.ndm away: the list, opened again by the
    // player while the game ran, is read again; a demo selected there stays
    // selected while it still exists.
    void theFileListIsReadAgainWhenTheCleanupEnds_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::newRow("another demo selected") << QStringLiteral("old.ndm");
        QTest::newRow("the staged demo selected") << QStringLiteral("TorvaneDemo.ndm");
    }

    void theFileListIsReadAgainWhenTheCleanupEnds()
    {
        QFETCH(QString, selected);
        openWindow({sandbox_->exe()});
        launch(QStringLiteral("match.ndm"));
        // Going to another folder and back makes the list read the disk again, so that the staged
        // demo, copied after the first reading, shows up.
        ui().DirectoryListBox1->setDirectory(joined(sandbox_->gameUser(), "base"));
        ui().DirectoryListBox1->setDirectory(sandbox_->demos());
        // The capital T sorts behind "m" and "o", so the list ignores case; by character code it
        // would come first.
        QCOMPARE(listedFiles(), QStringList({"match.ndm", "old.ndm", "TorvaneDemo.ndm"}));
        select(selected);
        endTheStartDelay();
        poll(true);
        ModalAnswerer boxes;

        pollAfterTheGameClosed();

        QVERIFY(!QFile::exists(stagedDemo()));
        QCOMPARE(listedFiles(), QStringList({"match.ndm", "old.ndm"}));
        // old.ndm still exists and keeps its full path. The staged demo is deleted, so its
        // selection ends in an empty path.
        const QString stillSelected = selected == QStringLiteral("old.ndm") ? demo(selected) : QString();
        QCOMPARE(ui().FileListBox1->FileName(), stillSelected);
        QCOMPARE(ui().NomDemoExplorateur->text(), stillSelected);
        QVERIFY(boxes.texts().isEmpty());
    }

    // The only test that leaves the whole watch to the event loop, to prove that the timers are
    // connected to their slots.
    void theTimersRunTheWatchOnTheirOwn()
    {
        openWindow({sandbox_->exe()});
        // Shorter clocks than the ten seconds and the second of the layout.
        form_->Timer2->setInterval(50);
        form_->Timer1->setInterval(20);
        // Set before the launch, so that the first poll already finds the window.
        game_.windowPresent = true;
        launch(QStringLiteral("match.ndm"));

        QVERIFY(waitFor([&] { return ui().Console->toPlainText().contains(QStringLiteral("Le jeu est lancé ... 3")); }));
        QVERIFY(!form_->Timer2->isActive());
        game_.close();
        // A stopped poll timer is the sign that the watch has ended; the results are read after
        // it.
        QVERIFY(waitFor([&] { return !form_->Timer1->isActive(); }));
        QVERIFY(lines(*ui().Console).last().startsWith(QStringLiteral("Effacement de la démo ")));
        QVERIFY(!QFile::exists(stagedDemo()));
        QCOMPARE(readFile(cfg()), QByteArray("seta original 1"));
    }

    void aDemoOnTheCommandLineIsLaunchedAtStartup()
    {
        // Lies outside the demos folder and has spaces in its path, as a file opened from the
        // shell may. It is launched without being in the list.
        const QString path = joined(sandbox_->root(), "from the shell/match copy.ndm");
        writeFile(path, "ETQW 1.4 maps/valley");
        // Only the first argument after the program is taken; the third entry must have no effect.
        openWindow({sandbox_->exe(), path, QStringLiteral("ignored.ndm")});

        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(game_.starts[0].parameters),
                 QStringLiteral("+set fs_game Base +playnetdemo \"TorvaneDemo.ndm\" +exec demo.cfg"));
        QCOMPARE(ui().NomDemo->text(), path);
        // The file has 20 bytes, less than one ko, and the size is cut down to 0.
        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("0ko"));
        QCOMPARE(readFile(stagedDemo()), QByteArray("ETQW 1.4 maps/valley"));
        QCOMPARE(lines(*ui().Console).last(), QStringLiteral("Lancement de la démo"));
        QVERIFY(form_->Timer2->isActive());
    }

    void aMissingDemoOnTheCommandLineStagesNothing()
    {
        const QString path = joined(sandbox_->root(), "absent.ndm");
        // Has to exist before openWindow(), because the launch belongs to the startup and its box
        // needs an answer.
        ModalAnswerer boxes;
        openWindow({sandbox_->exe(), path});
        QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));

        QCOMPARE(ui().TailleDemo->text(), QStringLiteral("0ko"));
        // One box only: the general problem message does not follow the error about opening the
        // file.
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Impossible d'ouvrir le fichier \"" + path + "\""),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(boxes.icons().first(), QMessageBox::Critical);
        QVERIFY(game_.starts.empty());
        QVERIFY(!form_->Timer2->isActive());
        QVERIFY(!QFile::exists(stagedDemo()));
        QVERIFY(!QFile::exists(joined(sandbox_->gameUser(), "TorvaneSavCFG")));
        QVERIFY(!ui().Console->toPlainText().contains(QStringLiteral("Sauvegarde")));
        // A failed launch from the command line must leave a window the player can go on using,
        // with its commands free again.
        QVERIFY(form_->isVisible());
        QVERIFY(!form_->commandsHeldBack());
    }
};

GUITEST_MAIN(LaunchWindowTest)
#include "tst_launch.moc"
