// The main window's startup sequence, width rule and browsing chain, driven
// on the real TForm1 in a sandbox of its own.
#include "DriveComboBox.h"
#include "GuiTestSupport.h"
#include "HandlerGuard.h"
#include "Unit1.h"

#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace guitest;

// Each test makes its own Sandbox, prepares files or registry values in it, builds a TForm1 and
// calls start(), then reads the controls. The sandbox is declared before the form, so the form is
// destroyed first. Text or ticks set between the constructor and start() play the part of restored
// settings, since the startup sequence takes them from the controls. Tests that expect a box
// create a ModalAnswerer before the step that opens it, as a modal box would otherwise block.
class StartupTest : public QObject {
    Q_OBJECT

private:
    // Shows the window and waits until its startup sequence has run.
    static void start(TForm1& form)
    {
        form.show();
        // Any of three signs ends the wait: text in the log, a window that has closed itself, or
        // RepJeu no longer showing its layout text. The last two cover sequences that stop before
        // they log anything. A failed QVERIFY leaves only this helper, so the calling test still
        // goes on.
        QVERIFY(waitFor([&] { return !form.ui.Console->toPlainText().isEmpty() || !form.isVisible()
                                     || form.ui.RepJeu->text() != QStringLiteral("RepJeu"); }));
        // The condition can become true in the middle of the sequence; this lets the remaining
        // steps and queued events run.
        QTest::qWait(50);
    }

    static QStringList logLines(const TForm1& form)
    {
        // Skipping empty parts makes an empty log an empty list instead of a list with one empty
        // string.
        return form.ui.Console->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A folder the test may write to on a drive other than that of `path`:
    // on the drive TORVANE_SECOND_DRIVE names (second-drive.sh mounts one),
    // else on another drive letter (Wine's Z:) or another mounted volume;
    // none when the machine has no such drive.
    static std::unique_ptr<QTemporaryDir> folderOnAnotherDrive(const QString& path)
    {
        // A drive named by the environment takes precedence over the search below.
        if (const QString own = qEnvironmentVariable("TORVANE_SECOND_DRIVE"); !own.isEmpty()) {
            // The variable must name the drive itself, not a folder on it. Stopping here prevents
            // the tests from running on the documents' own drive by mistake.
            if (DriveComboBox::driveOf(own) != own)
                qFatal("TORVANE_SECOND_DRIVE=%s is not a drive of its own", qPrintable(own));
            return std::make_unique<QTemporaryDir>(QDir(own).filePath(QStringLiteral("torvane-XXXXXX")));
        }
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            const QString root = volume.rootPath();
            // Volumes that are not ready, read-only or the same drive as `path` are passed over,
            // as are the kernel's /proc and /sys trees, which are no place for ordinary files.
            if (!volume.isValid() || !volume.isReady() || volume.isReadOnly()
                || DriveComboBox::sameDrive(root, DriveComboBox::driveOf(path))
                || root.startsWith(QStringLiteral("/proc")) || root.startsWith(QStringLiteral("/sys")))
                continue;
            // The volume's tmp folder is tried first because an ordinary user can often write
            // there when the root is closed to them.
            for (const QString& parent : {QDir(root).filePath(QStringLiteral("tmp")), root}) {
                if (!QFileInfo(parent).isDir())
                    continue;
                // QTemporaryDir creates the folder at once, with random characters in place of the
                // X's. If that fails, isValid() is false and the next parent is tried.
                auto folder = std::make_unique<QTemporaryDir>(QDir(parent).filePath(QStringLiteral("torvane-drive-XXXXXX")));
                if (folder->isValid())
                    return folder;
            }
        }
        // Callers must test for null, and they skip the test in that case. Otherwise they own the
        // folder, which is deleted with the pointer.
        return nullptr;
    }

    // What the folder list, the drive box, the file list, RepPerso and Edit2
    // show, to compare with browsing(folder).
    static QStringList browserOf(const TForm1& form)
    {
        // The order must match that of browsing(), since the two lists are compared element by
        // element.
        return {form.ui.DirectoryListBox1->directory(), form.ui.DriveComboBox1->drive(),
                form.ui.FileListBox1->folder(), form.ui.RepPerso->text(), form.ui.Edit2->text()};
    }

    // The state of a browser whose controls agree: the same folder in four of them, and that
    // folder's drive in the drive box.
    static QStringList browsing(const QString& folder)
    {
        return {folder, DriveComboBox::driveOf(folder), folder, folder, folder};
    }

private slots:
    void firstRunFindsTheDocumentsAndOpensTheBaseDemos()
    {
        Sandbox sandbox;
        sandbox.setGameVersion(QStringLiteral("1.4"));
        // The three files test the filter and the order together. Two are listed, so the extension
        // matches in either case and notes.txt is left out; a.NDM comes first although b.ndm was
        // written before it.
        writeFile(joined(sandbox.demos(), "b.ndm"), "ETQW 1.4");
        writeFile(joined(sandbox.demos(), "a.NDM"), "x");
        writeFile(joined(sandbox.demos(), "notes.txt"), "x");
        ModalAnswerer boxes;

        TForm1 form({sandbox.exe()});
        start(form);

        // Two lines and no more: a first run logs that the folder was found, then the documents
        // folder itself.
        QCOMPARE(logLines(form), QStringList({QStringLiteral("Répertoire perso trouvé :"), sandbox.documents()}));
        QCOMPARE(form.ui.MesDocs->text(), sandbox.documents());
        QCOMPARE(form.ui.RepPerso->text(), sandbox.demos());
        QCOMPARE(form.ui.Edit2->text(), sandbox.demos());
        QCOMPARE(form.ui.DirectoryListBox1->directory(), sandbox.demos());
        QCOMPARE(form.ui.FileListBox1->count(), 2);
        QCOMPARE(form.ui.FileListBox1->item(0)->text(), QStringLiteral("a.NDM"));
        QCOMPARE(form.ui.RepJeu->text(), sandbox.gameFolder());
        QCOMPARE(form.ui.RepProg->text(), sandbox.exe());
        QCOMPARE(form.ui.VersionJeu->text(), QStringLiteral("1.4"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Torvane DemoLauncher 0.7"));
        QVERIFY(boxes.texts().isEmpty());
    }

    // A launcher killed while it wrote a file leaves its temporary file;
    // the next start removes it, once its writer is known to be gone.
    void abandonedTemporaryFilesAreRemovedAndLogged()
    {
        Sandbox sandbox;
        const QString name = QStringLiteral("~torvane-7ffffff0-1234-0.tmp");
        // The same name is placed in several folders, and the startup has to look in each of them.
        QStringList abandoned{joined(sandbox.config(), name), joined(sandbox.gameUser(), "base/" + name),
                              joined(sandbox.gameUser(), "TorvaneSavCFG/base/" + name)};
        // The registry stand-in's folder, where there is one (not on Windows).
        if (const std::string registry = platform::registryFilePath(); !registry.empty())
            abandoned << fromUtf8(platform::extractFilePath(registry)) + name;
        for (const QString& path : abandoned)
            writeFile(path, "half");
        // This name is made by the running test program, so its writer is still alive and the file
        // must survive the clean-up.
        const QString ours = joined(sandbox.gameUser(), "base/" + QString::fromStdString(platform::temporaryFileName()));
        writeFile(ours, "being written");
        QDir().mkpath(sandbox.demos());

        TForm1 form({sandbox.exe()});
        start(form);

        // The first two lines are those of the folder search on a first run. The clean-up lines
        // come after them.
        QStringList told = logLines(form).mid(2);
        // Both lists are sorted, so the order in which the folders are cleaned is not part of the
        // check.
        told.sort();
        QStringList expected;
        for (const QString& path : abandoned) {
            QVERIFY2(!QFile::exists(path), qPrintable(path));
            expected << "Effacement du fichier temporaire abandonné " + path + " réussi";
        }
        expected.sort();
        QCOMPARE(told, expected);
        QVERIFY(QFile::exists(ours));
    }

    void laterRunReusesTheSavedFolder()
    {
        Sandbox sandbox;
        const QString saved = joined(sandbox.gameUser(), "pigmod/demos");
        // The folder has to exist to be reused; a saved folder that is gone sends the startup back
        // to the search.
        QDir().mkpath(saved);
        TForm1 form({sandbox.exe()});
        // Filling the two fields before start() has the same effect as values loaded from the
        // settings file.
        form.ui.RepPerso->setText(saved);
        form.ui.MesDocs->setText(sandbox.documents());
        start(form);

        QCOMPARE(logLines(form), QStringList{QStringLiteral("Réutilisation du répertoire perso sauvegardé")});
        QCOMPARE(form.ui.Edit2->text(), saved);
        QCOMPARE(form.ui.DirectoryListBox1->directory(), saved);
        // No version in the registry: the layout's "Inconnue" is replaced.
        QCOMPARE(form.ui.VersionJeu->text(), QString());
    }

    void aLauncherOutsideTheGameFolderSaysSoAndCloses()
    {
        Sandbox sandbox;
        // No etqw.exe is put in this folder, which is what the startup checks for beside the
        // launcher.
        const QString elsewhere = joined(sandbox.root(), "elsewhere");
        QDir().mkpath(elsewhere);
        ModalAnswerer boxes;
        TForm1 form({joined(elsewhere, kLauncherFile)});
        start(form);

        QVERIFY(waitFor([&] { return !form.isVisible(); }));
        // The message gives the full path that was looked for, built from the launcher's own
        // folder.
        QCOMPARE(boxes.texts(), QStringList{joined(elsewhere, "etqw.exe") + " n'est pas dans le même répertoire que TorvaneDemoLauncher.exe"});
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Torvane DemoLauncher")});
        // A plain message, without the information icon.
        QCOMPARE(boxes.icons(), QList<QMessageBox::Icon>{QMessageBox::NoIcon});
        // An empty log and an unchanged version label show that the sequence stopped before the
        // documents search and before the version was set.
        QVERIFY(form.ui.Console->toPlainText().isEmpty());
        QCOMPARE(form.ui.VersionJeu->text(), QStringLiteral("Inconnue"));
    }

    void aVersionOfAnotherTypeStopsTheSequenceWithAnErrorBox()
    {
        Sandbox sandbox;
        // The version value exists but has the wrong type. A value that is missing is no error:
        // laterRunReusesTheSavedFolder gets an empty label from it.
        sandbox.setGameVersionOfAnotherType();
        QDir().mkpath(sandbox.demos());
        ModalAnswerer boxes;
        TForm1 form({sandbox.exe()});
        start(form);

        // The box may open after start() has returned, so the test waits for it before reading its
        // text.
        QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Type de données incorrect pour 'Version'")});
        QCOMPARE(boxes.icons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
        QCOMPARE(form.ui.VersionJeu->text(), QStringLiteral("Inconnue"));
        QCOMPARE(form.ui.Edit2->text(), QString()); // the browser was not pointed anywhere
        // Unlike a launcher outside the game folder, this error leaves the window open.
        QVERIFY(form.isVisible());
    }

    void aMissingDemoFolderGivesAnErrorAndTheWindowStaysUsable()
    {
        Sandbox sandbox; // base/demos does not exist yet
        ModalAnswerer boxes;
        TForm1 form({sandbox.exe()});
        start(form);

        QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));
        // Only the path is checked, not the wording around it.
        QVERIFY(boxes.texts().first().contains(sandbox.demos()));
        QVERIFY(form.isVisible());
        // RepPerso already holds the folder although it could not be opened.
        QCOMPARE(form.ui.RepPerso->text(), sandbox.demos());

        // The window still works: the browser can be pointed elsewhere.
        QDir().mkpath(sandbox.demos());
        // The same folder that failed at the start now opens, and Edit2 follows it.
        form.ui.DirectoryListBox1->setDirectory(sandbox.demos());
        QCOMPARE(form.ui.Edit2->text(), sandbox.demos());
    }

    void laterActivationsDoNothing()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.demos());
        TForm1 form({sandbox.exe()});
        start(form);
        const QString log = form.ui.Console->toPlainText();
        // The second activation is tried in two ways, by a direct call and through a real event.
        // sendEvent delivers at once, so the log can be compared without a wait.
        form.FormActivate();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &activate);
        QCOMPARE(form.ui.Console->toPlainText(), log);
    }

    void theCreditShowsItsWholeTextInTheNarrowWindow()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.demos());
        TForm1 form({sandbox.exe()});
        start(form);

        const QLabel* credit = form.ui.Label5;
        QCOMPARE(credit->text(), QStringLiteral("demo.cfg par Torvane"));
        // The text fits when its advance width is no larger than the label's inner width;
        // otherwise its end would be cut off.
        QVERIFY(credit->contentsRect().width() >= credit->fontMetrics().horizontalAdvance(credit->text()));
        // Within the layout's client width of 450, at its place or left of it.
        QVERIFY2(credit->geometry().right() < 450, qPrintable(QString::number(credit->geometry().right())));
        // A label that needs more room has to grow to the left: its left edge may move below 352,
        // while its right edge stays inside the window and its height on the form does not change.
        QVERIFY(credit->x() <= 352);
        QCOMPARE(credit->y(), 320);
    }

    void theConsoleBoxWidensAndNarrowsTheWindow()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.demos());
        TForm1 form({sandbox.exe()});
        form.ui.AvecConsole->setChecked(true); // as restored from the settings
        start(form);
        // The height is taken once the window is narrow, to show at the end that the box changes
        // the width alone.
        const int height = form.frameGeometry().height();
        // The startup has cleared the restored tick and brought the window back to its narrow
        // width.
        QCOMPARE(form.frameGeometry().width(), 452);
        QVERIFY(!form.ui.AvecConsole->isChecked());

        form.ui.AvecConsole->setChecked(true);
        QCOMPARE(form.frameGeometry().width(), 1024);
        // RepJeu must begin inside the client area once the window is wide.
        QVERIFY(form.ui.RepJeu->x() < form.width());
        form.ui.AvecConsole->setChecked(false);
        QCOMPARE(form.frameGeometry().width(), 452);
        QCOMPARE(form.frameGeometry().height(), height);
        // The window is still at its start position, so resizing has not moved it.
        QCOMPARE(form.pos(), QPoint(242, 173));
    }

    void theConsoleBoxIsTheLastTabStopAndTogglesWithTheSpaceBar()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.demos());
        TForm1 form({sandbox.exe()});
        start(form);
        // Without an active window, QApplication::focusWidget() can be null and the key events
        // below would have no target.
        form.activateWindow();
        form.ui.CheckBox1->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab goes to some control inside the pages, so the check asks for an ancestor, not for
        // one exact widget.
        QVERIFY(form.ui.PageControl1->isAncestorOf(QApplication::focusWidget()));
        form.ui.AvecConsole->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab from the last stop wraps round to the first, so reaching RepProg proves that the box
        // is the last one.
        QCOMPARE(QApplication::focusWidget(), form.ui.RepProg);
        form.ui.AvecConsole->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The space bar has to go through the same handler as a click, hence the width check and
        // not just the tick.
        QCOMPARE(form.frameGeometry().width(), 1024);
    }

    void aFolderWithoutDemosEmptiesTheListAndKeepsTheHeader()
    {
        Sandbox sandbox;
        writeFile(joined(sandbox.demos(), "one.ndm"), "ETQW 1.3 maps/valley");
        TForm1 form({sandbox.exe()});
        start(form);
        form.ui.FileListBox1->setCurrentRow(0);
        // The header may be filled in after the selection, so the test waits for it. The file's
        // "1.3" becomes the version and "maps/valley" becomes " Valley", with a leading space.
        QVERIFY(waitFor([&] { return form.ui.VersionDemo->text() == QStringLiteral("1.3"); }));

        const QString empty = joined(sandbox.root(), "empty");
        QDir().mkpath(empty);
        form.ui.DirectoryListBox1->setDirectory(empty);
        QCOMPARE(form.ui.FileListBox1->count(), 0);
        QCOMPARE(form.ui.RepPerso->text(), empty);
        QCOMPARE(form.ui.Edit2->text(), empty);
        // The header of the demo selected earlier stays, although that demo is no longer listed;
        // only NomDemoExplorateur is cleared.
        QCOMPARE(form.ui.VersionDemo->text(), QStringLiteral("1.3"));
        QCOMPARE(form.ui.NomMap->text(), QStringLiteral(" Valley"));
        QCOMPARE(form.ui.NomDemoExplorateur->text(), QString());
    }

    void aSavedFolderThatIsTheCurrentFolderIsShownAtStart()
    {
        Sandbox sandbox;
        writeFile(sandbox.demos() + "/here.ndm", "ETQW 1.4");
        const QString before = QDir::currentPath();
        // The current folder belongs to the whole process. The guard restores it even when a
        // failed check returns early, so later tests are not affected.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        // The folder list begins on the current folder, which is the saved one.
        QVERIFY(QDir::setCurrent(sandbox.demos()));
        TForm1 form({sandbox.exe()});
        form.ui.RepPerso->setText(sandbox.demos());
        form.ui.MesDocs->setText(sandbox.documents());
        start(form);

        // The list is sent to the folder it already shows. Edit2 and the file list must be filled
        // all the same, without a change of folder to trigger them.
        QCOMPARE(form.ui.DirectoryListBox1->directory(), sandbox.demos());
        QCOMPARE(form.ui.Edit2->text(), sandbox.demos());
        QCOMPARE(form.ui.RepPerso->text(), sandbox.demos());
        QCOMPARE(form.ui.FileListBox1->count(), 1);
        QCOMPARE(form.ui.FileListBox1->item(0)->text(), QStringLiteral("here.ndm"));
    }

    // A saved folder on another drive than the documents folder's: the
    // browser opens it, then goes to the current folder of the documents'
    // drive (the folder the program started in), and every control of the
    // browser follows each move.
    void aSavedFolderOnAnotherDriveGivesWayToTheDocumentsDrive()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.demos());
        // Declared before the form, so the folder still exists while the form shows it.
        const std::unique_ptr<QTemporaryDir> other = folderOnAnotherDrive(sandbox.documents());
        if (!other)
            QSKIP("no folder to write on another drive than the documents folder's");
        const QString saved = QDir::toNativeSeparators(other->path());
        // The two file names tell the folders apart: far.ndm would show that the browser stayed on
        // the other drive, here.ndm that it came back.
        writeFile(joined(saved, "far.ndm"), "ETQW 1.4");
        writeFile(joined(sandbox.root(), "here.ndm"), "ETQW 1.4");
        // A precondition: the sandbox root counts as the documents drive's current folder only if
        // it is on that drive.
        QCOMPARE(DriveComboBox::driveOf(sandbox.root()), DriveComboBox::driveOf(sandbox.documents()));
        const QString before = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(sandbox.root()));
        TForm1 form({sandbox.exe()});
        form.ui.RepPerso->setText(saved);
        form.ui.MesDocs->setText(sandbox.documents());
        start(form);

        // The browser ends neither in the saved folder nor in the base demos, but in the folder
        // made current above.
        QCOMPARE(browserOf(form), browsing(sandbox.root()));
        QCOMPARE(form.ui.FileListBox1->count(), 1);
        QCOMPARE(form.ui.FileListBox1->item(0)->text(), QStringLiteral("here.ndm"));
    }

    // Choosing a drive moves the folder list to that drive's current folder
    // (its root at first, then the folder last shown on it); a drive that
    // cannot be read leaves everything, the drive box included, where it was.
    void theDriveBoxAndTheBrowserMoveTogether()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.demos());
        const std::unique_ptr<QTemporaryDir> other = folderOnAnotherDrive(sandbox.documents());
        if (!other)
            QSKIP("no folder to write on another drive than the documents folder's");
        // The temporary folder only serves to find the drive. The first visit is expected to show
        // the volume's root.
        const QString otherRoot = QDir::toNativeSeparators(QStorageInfo(other->path()).rootPath());
        // The program starts on the documents' drive: the other drive has not
        // been shown yet.
        const QString before = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(sandbox.root()));
        ModalAnswerer boxes;
        TForm1 form({sandbox.exe()});
        start(form);
        QCOMPARE(browserOf(form), browsing(sandbox.demos()));

        form.ui.DriveComboBox1->setDrive(DriveComboBox::driveOf(other->path()));
        // Nothing on this drive has been shown before, so its current folder is still the root.
        QCOMPARE(browserOf(form), browsing(otherRoot));
        form.ui.DriveComboBox1->setDrive(DriveComboBox::driveOf(sandbox.documents()));
        // Coming back gives the demo folder last shown there, not the root and not the process's
        // current folder.
        QCOMPARE(browserOf(form), browsing(sandbox.demos()));

#ifdef Q_OS_WIN
        const QString unreadable = QStringLiteral("Q:/");
#else
        const QString unreadable = QStringLiteral("/no-such-volume-of-torvane");
#endif
        form.ui.DriveComboBox1->setDrive(unreadable);
        // setDrive returns after the box has been answered, so no wait is needed.
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("ne peut pas être lu")), qPrintable(boxes.texts().first()));
        // The drive box is part of this comparison, so it must have gone back to the documents'
        // drive with the rest.
        QCOMPARE(browserOf(form), browsing(sandbox.demos()));
    }

#ifndef Q_OS_WIN
    // Left out on Windows because it relies on POSIX symbolic links and named pipes.
    void theFolderListShowsFoldersAndLinksToFoldersOnly()
    {
        Sandbox sandbox;
        const QString demos = sandbox.demos();
        // A folder with a demo's extension must still be listed as a folder.
        QDir().mkpath(demos + "/sub.ndm");
        QDir().mkpath(sandbox.root() + "/elsewhere");
        QVERIFY(QFile::link(sandbox.root() + "/elsewhere", demos + "/linked"));
        // The target does not exist, so this link leads to no folder and must not be listed.
        QVERIFY(QFile::link(demos + "/missing", demos + "/dangling.ndm"));
        // mkfifo returns 0 on success. Opening a pipe to read blocks until something writes to it,
        // so a startup that tried to read this one as a demo would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(demos + "/pipe.ndm").constData(), 0600), 0);
        writeFile(demos + "/demo.ndm", "ETQW 1.4");
        TForm1 form({sandbox.exe()});
        start(form);
        QCOMPARE(form.ui.DirectoryListBox1->directory(), demos);

        QStringList subFolders;
        for (int row = 0; row < form.ui.DirectoryListBox1->count(); ++row) {
            const QString path = form.ui.DirectoryListBox1->item(row)->data(Qt::UserRole).toString();
            // Rows whose parent is not the demo folder are left out; just its direct children are
            // compared.
            if (QFileInfo(path).path() == demos)
                subFolders << QFileInfo(path).fileName();
        }
        // Of the five entries made above, two remain: the link to a real folder and the folder
        // itself, in name order.
        QCOMPARE(subFolders, QStringList({QStringLiteral("linked"), QStringLiteral("sub.ndm")}));
    }
#endif

    void theErrorBoxAddsAPeriodAfterALetter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The last character decides: 'r' (114) sorts after '.' (46), so a period is added. A
        // period is not after itself, and a blank (32) comes before it, so those texts stay as
        // they are.
        QTest::newRow("letter") << "Erreur" << "Erreur.";
        QTest::newRow("period") << "Fin." << "Fin.";
        QTest::newRow("blank sorts before the period") << "Fin " << "Fin ";
        QTest::newRow("quote sorts before the period") << "\"x\"" << "\"x\"";
        // With no last character to compare, the text stays empty instead of becoming a lone
        // period.
        QTest::newRow("empty") << "" << "";
    }

    void theErrorBoxAddsAPeriodAfterALetter()
    {
        QFETCH(QString, text);
        // errorText is called without an object, so this test needs neither a window nor a
        // sandbox.
        QFETCH(QString, shown);
        // '"' (34) sorts before '.' (46): no period after a closing quote.
        QCOMPARE(HandlerGuard::errorText(text), shown);
    }
};

GUITEST_MAIN(StartupTest)
#include "tst_startup.moc"
