// The library window on a catalogue of generated demos: sorting, the filter's
// terms and toggles, the keyboard, playing through the main window's launch,
// renaming and deleting on disk with the player's data kept, that data and
// the window's own state across a restart, the export, and where the window
// first opens on the screen.
#include "GuiTestSupport.h"
#include "LibraryWindow.h"
#include "Unit1.h"
#include "WindowPlacement.h"

#include "LaunchWatch.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace guitest;
using library::Column;

namespace {

// The demos of the fixture: name (below the root), bytes, and the size they
// are padded to, so that sizes sort apart from names.
struct DemoFile {
    const char* path;
    const char* markers;
    int size;
};

const DemoFile kDemos[] = {
    {"base/demos/alpha.ndm", "ETQW 1.4 maps/valley", 3000},
    {"base/demos/bravo.ndm", "ETQW 1.3 maps/island maps/ark", 1000},
    {"pigmod/demos/charlie.ndm", "pigmod ETQW 1.4 maps/volcano", 5000},
    {"base/demos/delta.ndm", "no marker at all", 2000},
    // The same bytes as alpha: a duplicate.
    {"base/demos/echo.ndm", "ETQW 1.4 maps/valley", 3000},
};

QByteArray demoBytes(const DemoFile& demo)
{
    QByteArray bytes(demo.markers);
    bytes += QByteArray(demo.size - bytes.size(), '.');
    return bytes;
}

QStringList namesIn(const LibraryModel& model)
{
    QStringList names;
    for (int row = 0; row < model.shownCount(); ++row)
        names << QString::fromStdString(model.shownRow(row).name);
    return names;
}

} // namespace

class LibraryWindowTest : public QObject, private MainWindowFixture<TForm1> {
    Q_OBJECT

private:
    QString root() const { return sandbox_->gameUser(); }
    QString demo(const QString& relative) const { return joined(root(), relative); }

    // A library window on the sandbox's catalogue, as the main window opens
    // it but with its launches recorded; once its first sync is over.
    void openLibrary()
    {
        LibrarySetup setup;
        setup.catalogue.file = library::defaultCatalogueFile();
        setup.catalogue.defaultRoot = root().toStdString();
        setup.catalogue.installedVersion = "1.4";
        setup.iniFile = sandbox_->ini().toStdString();
        setup.play = [this](const QString& path) { played_ << path; };
        setup.log = [this](const std::string& line) { logged_ << QString::fromStdString(line); };
        library_ = std::make_unique<LibraryWindow>(std::move(setup));
        library_->show();
        QVERIFY(QTest::qWaitForWindowExposed(library_.get()));
        settle();
    }

    void settle()
    {
        QVERIFY(waitFor([this] { return library_->loaded() && !library_->syncing() && library_->idle(); }, 60000));
    }

    void closeLibrary()
    {
        library_->close();
        library_.reset();
    }

    void select(const QString& name)
    {
        const int row = namesIn(library_->model()).indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        library_->table()->setCurrentIndex(library_->model().index(row, int(Column::Name)));
    }

    const library::DemoRow& row(const QString& name)
    {
        const int at = namesIn(library_->model()).indexOf(name);
        if (at < 0)
            qFatal("no row %s", qPrintable(name));
        return library_->model().shownRow(at);
    }

    std::unique_ptr<LibraryWindow> library_;
    QStringList played_;
    QStringList logged_;

private slots:
    void init()
    {
        openSandbox();
        for (const DemoFile& file : kDemos)
            writeFile(demo(QString::fromUtf8(file.path)), demoBytes(file));
        played_.clear();
        logged_.clear();
    }

    void cleanup()
    {
        library_.reset();
        closeAll();
    }

    void listsEveryDemoWithItsFacts()
    {
        openLibrary();
        QCOMPARE(library_->windowTitle(), QStringLiteral("Bibliothèque des démos - Torvane DemoLauncher"));
        QCOMPARE(namesIn(library_->model()),
                 QStringList({"alpha.ndm", "bravo.ndm", "charlie.ndm", "delta.ndm", "echo.ndm"}));
        const LibraryModel& model = library_->model();
        const int charlie = namesIn(model).indexOf("charlie.ndm");
        auto text = [&](int r, Column c) { return model.data(model.index(r, int(c))).toString(); };
        QCOMPARE(text(charlie, Column::Mod), QStringLiteral("pigmod"));
        QCOMPARE(text(charlie, Column::Version), QStringLiteral("1.4"));
        QCOMPARE(text(charlie, Column::Maps), QStringLiteral("Volcano"));
        QCOMPARE(text(charlie, Column::Size), QStringLiteral("5ko"));
        QCOMPARE(text(charlie, Column::Folder), demo("pigmod/demos"));
        QCOMPARE(text(charlie, Column::State), QStringLiteral("jouable"));
        const int bravo = namesIn(model).indexOf("bravo.ndm");
        QCOMPARE(text(bravo, Column::State), QStringLiteral("autre version"));
        QVERIFY(model.data(model.index(bravo, int(Column::State)), Qt::ToolTipRole).toString().contains("1.3"));
        // What cannot be played is greyed; what can is not.
        QVERIFY(model.data(model.index(bravo, int(Column::Name)), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.index(charlie, int(Column::Name)), Qt::ForegroundRole).isValid());
        QCOMPARE(library_->countLabel()->text(), QStringLiteral("5 / 5 démos"));
        QVERIFY(library_->statusLabel()->text().startsWith(QStringLiteral("5 démos, 3 jouables, ")));

        // The details pane: the duplicate of alpha, with its folder.
        select(QStringLiteral("alpha.ndm"));
        QVERIFY(waitFor([this] { return library_->duplicatesList()->count() == 1; }));
        QCOMPARE(library_->duplicatesList()->item(0)->text(), demo("base/demos/echo.ndm"));
    }

    void sortsByAnyColumnBothWays_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Taille") << int(Column::Size) << true
                                << QStringList{"bravo.ndm", "delta.ndm", "alpha.ndm", "echo.ndm", "charlie.ndm"};
        QTest::newRow("Taille, descending") << int(Column::Size) << false
                                            << QStringList{"charlie.ndm", "alpha.ndm", "echo.ndm", "delta.ndm", "bravo.ndm"};
        // Ties keep their path order: base/ comes before pigmod/.
        QTest::newRow("Version") << int(Column::Version) << true
                                 << QStringList{"delta.ndm", "bravo.ndm", "alpha.ndm", "echo.ndm", "charlie.ndm"};
        QTest::newRow("Nom, descending") << int(Column::Name) << false
                                         << QStringList{"echo.ndm", "delta.ndm", "charlie.ndm", "bravo.ndm", "alpha.ndm"};
    }

    void sortsByAnyColumnBothWays()
    {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, names);
        openLibrary();
        select(QStringLiteral("charlie.ndm"));
        QHeaderView* header = library_->table()->horizontalHeader();
        // A click on the header sorts; a second click turns the order.
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        if (library_->model().sortAscending() != ascending || library_->model().sortColumn() != Column(column))
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(int(library_->model().sortColumn()), column);
        QCOMPARE(library_->model().sortAscending(), ascending);
        QCOMPARE(namesIn(library_->model()), names);
        // The selection follows its demo.
        QCOMPARE(library_->table()->currentIndex().row(), names.indexOf("charlie.ndm"));
    }

    void filtersByWordsTermsAndToggles_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("playableOnly");
        QTest::addColumn<bool>("favouritesOnly");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("map word") << "valley" << false << false << QStringList{"alpha.ndm", "echo.ndm"};
        QTest::newRow("name, any case") << "ALPHA" << false << false << QStringList{"alpha.ndm"};
        QTest::newRow("every word") << "valley echo" << false << false << QStringList{"echo.ndm"};
        QTest::newRow("version:") << "version:1.3" << false << false << QStringList{"bravo.ndm"};
        QTest::newRow("mod:") << "mod:pigmod" << false << false << QStringList{"charlie.ndm"};
        QTest::newRow("map:") << "map:ark" << false << false << QStringList{"bravo.ndm"};
        QTest::newRow("tag:") << "tag:finale" << false << false << QStringList{"bravo.ndm"};
        QTest::newRow("note word") << "superbe" << false << false << QStringList{"delta.ndm"};
        QTest::newRow("fav:oui") << "fav:oui" << false << false << QStringList{"charlie.ndm"};
        QTest::newRow("Jouables seulement") << "" << true << false
                                            << QStringList{"alpha.ndm", "charlie.ndm", "echo.ndm"};
        QTest::newRow("Favoris") << "" << false << true << QStringList{"charlie.ndm"};
        QTest::newRow("word and toggle") << "valley" << true << false << QStringList{"alpha.ndm", "echo.ndm"};
        QTest::newRow("nothing") << "zzz" << false << false << QStringList{};
    }

    void filtersByWordsTermsAndToggles()
    {
        QFETCH(QString, filter);
        QFETCH(bool, playableOnly);
        QFETCH(bool, favouritesOnly);
        QFETCH(QStringList, names);
        openLibrary();
        select(QStringLiteral("charlie.ndm"));
        library_->setFavouriteOfSelection(true);
        select(QStringLiteral("bravo.ndm"));
        library_->setTagsOfSelection({QStringLiteral("finale, clan")});
        select(QStringLiteral("delta.ndm"));
        library_->setNoteOfSelection(QStringLiteral("Une partie superbe"));
        library_->table()->clearSelection();

        // The filter box has the focus when the window opens: typing filters.
        QCOMPARE(QApplication::focusWidget(), library_->filterBox());
        QTest::keyClicks(QApplication::focusWidget(), filter);
        library_->playableOnlyBox()->setChecked(playableOnly);
        library_->favouritesOnlyBox()->setChecked(favouritesOnly);
        QCOMPARE(namesIn(library_->model()), names);
        QCOMPARE(library_->countLabel()->text(), QStringLiteral("%1 / 5 démos").arg(names.size()));
    }

    void theKeyboardFiltersThenPlaysTheRowChosen()
    {
        openLibrary();
        QTest::keyClicks(library_->filterBox(), QStringLiteral("version:1.4"));
        // Enter in the filter box with nothing chosen plays the first row shown.
        QTest::keyClick(library_->filterBox(), Qt::Key_Return);
        QCOMPARE(played_, QStringList{demo("base/demos/alpha.ndm")});

        library_->table()->setCurrentIndex({});
        library_->filterBox()->setFocus();
        QTest::keyClick(library_->filterBox(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), library_->table());
        QTest::keyClick(library_->table(), Qt::Key_Down);
        QTest::keyClick(library_->table(), Qt::Key_Return);
        QCOMPARE(played_.size(), 2);
        QCOMPARE(played_.last(), demo("pigmod/demos/charlie.ndm"));
    }

    void aDemoThatIsGoneSaysWhyInsteadOfPlaying()
    {
        openLibrary();
        QVERIFY(QFile::remove(demo("base/demos/delta.ndm")));
        library_->startSync();
        settle();
        QCOMPARE(row("delta.ndm").state, library::DemoState::Absent);
        select(QStringLiteral("delta.ndm"));
        ModalAnswerer boxes;
        library_->playCurrent();
        QVERIFY(played_.isEmpty());
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts()[0].contains(demo("base/demos/delta.ndm")));
    }

    // Lire goes through the main window's own launch: the game starts on
    // the demo chosen, and a second launch meanwhile is refused.
    void playingStartsTheMainWindowsLaunchOnlyOnce()
    {
        writeFile(joined(sandbox_->gameUser(), "base/etqwconfig.cfg"), "seta original 1");
        openWindow({sandbox_->exe()});
        form_->BoutonBibliotheque->click();
        LibraryWindow* library = form_->library();
        QVERIFY(library && library->isVisible());
        QVERIFY(waitFor([&] { return library->loaded() && !library->syncing(); }, 60000));

        QTest::keyClicks(library->filterBox(), QStringLiteral("charlie"));
        QTest::keyClick(library->filterBox(), Qt::Key_Return);
        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(ui().NomDemo->text(), demo("pigmod/demos/charlie.ndm"));
        QVERIFY(QString::fromStdString(game_.starts[0].parameters).contains("fs_game pigmod"));
        QVERIFY(QFileInfo::exists(joined(sandbox_->gameUser(), "pigmod/demos/TorvaneDemo.ndm")));

        ModalAnswerer boxes;
        library->filterBox()->clear();
        QTest::keyClicks(library->filterBox(), QStringLiteral("alpha"));
        QTest::keyClick(library->filterBox(), Qt::Key_Return);
        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8(logic::kLaunchInProgressMessage)});
    }

    // Dossiers…: a folder added is synced into the table; removed, its demos go.
    void aFolderAddedIsListedAndRemovedForgotten()
    {
        const QString archives = joined(sandbox_->root(), "archives");
        writeFile(joined(archives, "2008/foxtrot.ndm"), "ETQW 1.4 maps/quarry");
        openLibrary();
        library_->addRoot(archives);
        QVERIFY(waitFor([this] { return namesIn(library_->model()).contains("foxtrot.ndm"); }, 60000));
        settle();
        QCOMPARE(library_->model().totalCount(), 6);
        library_->removeRoot(archives);
        settle();
        QCOMPARE(namesIn(library_->model()),
                 QStringList({"alpha.ndm", "bravo.ndm", "charlie.ndm", "delta.ndm", "echo.ndm"}));
        QVERIFY(QFileInfo::exists(joined(archives, "2008/foxtrot.ndm")));
    }

    // Centred on the window it opens over, within the screen's available
    // area (here a screen with a bar on the left and one at the bottom).
    void aNewWindowIsPlacedWithinTheScreen_data()
    {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("room all around") << QSize(1000, 600) << QPoint(640, 500) << QRect(141, 201, 1000, 600);
        QTest::newRow("over a main window near the left edge")
            << QSize(1000, 600) << QPoint(468, 362) << QRect(40, 63, 1000, 600);
        QTest::newRow("over a main window in the bottom right corner")
            << QSize(1000, 600) << QPoint(1200, 950) << QRect(280, 384, 1000, 600);
        QTest::newRow("above the top edge") << QSize(400, 300) << QPoint(600, 20) << QRect(401, 0, 400, 300);
        QTest::newRow("wider than the screen") << QSize(1600, 600) << QPoint(300, 500) << QRect(40, 201, 1240, 600);
        QTest::newRow("larger than the screen") << QSize(1600, 1200) << QPoint(640, 500) << QRect(40, 0, 1240, 984);
    }

    void aNewWindowIsPlacedWithinTheScreen()
    {
        QFETCH(QSize, frameSize);
        QFETCH(QPoint, centre);
        QFETCH(QRect, placed);
        QCOMPARE(WindowPlacement::placedOnScreen(frameSize, centre, QRect(40, 0, 1240, 984)), placed);
    }

    // The library opened from a main window in a corner of the screen, where
    // a window centred over it would start partly off the screen.
    void theLibraryOpensOnTheScreenOverTheMainWindow_data()
    {
        QTest::addColumn<bool>("topLeft");
        QTest::newRow("main window in the top left corner") << true;
        QTest::newRow("main window in the bottom right corner") << false;
    }

    void theLibraryOpensOnTheScreenOverTheMainWindow()
    {
        QFETCH(bool, topLeft);
        openWindow({sandbox_->exe()});
        const QRect available = form_->screen()->availableGeometry();
        const QSize mainFrame = form_->frameGeometry().size();
        form_->move(topLeft ? available.topLeft()
                            : available.bottomRight() - QPoint(mainFrame.width(), mainFrame.height()) + QPoint(1, 1));
        QVERIFY(waitFor([&] { return available.contains(form_->frameGeometry()); }, 10000));

        form_->BoutonBibliotheque->click();
        LibraryWindow* library = form_->library();
        QVERIFY(library && QTest::qWaitForWindowExposed(library));
        QVERIFY2(available.contains(library->frameGeometry()),
                 qPrintable(QStringLiteral("the library at %1,%2 %3x%4 is not all within the screen's %5x%6")
                                .arg(library->frameGeometry().x())
                                .arg(library->frameGeometry().y())
                                .arg(library->frameGeometry().width())
                                .arg(library->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(waitFor([&] { return library->loaded() && !library->syncing(); }, 60000));
    }

    void openedAtStartFromTheCommandLine()
    {
        openWindow({sandbox_->exe(), QStringLiteral("--bibliotheque")});
        QVERIFY(form_->library() && form_->library()->isVisible());
        // The option is no demo to launch.
        QVERIFY(game_.starts.empty());
        QCOMPARE(ui().NomDemo->text(), QStringLiteral("NomDemo"));
    }

    void renameKeepsThePlayersDataAndRefusesBadNames()
    {
        openLibrary();
        select(QStringLiteral("bravo.ndm"));
        library_->setFavouriteOfSelection(true);
        library_->setTagsOfSelection({QStringLiteral("finale")});
        library_->setNoteOfSelection(QStringLiteral("à revoir"));

        struct Refusal {
            const char* name;
            const char* message;
        };
        const Refusal refusals[] = {
            {"alpha", "Un fichier nommé « alpha.ndm » existe déjà dans ce dossier."},
            {"a:b", "Le nom ne peut contenir aucun des caractères"},
            {"CON", "« CON » est un nom réservé par Windows."},
        };
        for (const Refusal& refusal : refusals) {
            ModalAnswerer boxes;
            library_->renameCurrent(QString::fromUtf8(refusal.name));
            settle();
            QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));
            QVERIFY2(boxes.texts()[0].startsWith(QString::fromUtf8(refusal.message)), qPrintable(boxes.texts()[0]));
        }
        QCOMPARE(readFile(demo("base/demos/alpha.ndm")), demoBytes(kDemos[0]));

        library_->renameCurrent(QStringLiteral("finale du clan"));
        settle();
        QVERIFY(!QFileInfo::exists(demo("base/demos/bravo.ndm")));
        QCOMPARE(readFile(demo("base/demos/finale du clan.ndm")), demoBytes(kDemos[1]));
        // After a sync and a restart the row still holds the player's data.
        library_->startSync();
        settle();
        closeLibrary();
        openLibrary();
        QVERIFY(!namesIn(library_->model()).contains("bravo.ndm"));
        const library::DemoRow& renamed = row(QStringLiteral("finale du clan.ndm"));
        QCOMPARE(QString::fromStdString(renamed.path), demo("base/demos/finale du clan.ndm"));
        QVERIFY(renamed.favourite);
        QCOMPARE(renamed.tags, std::vector<std::string>{"finale"});
        QCOMPARE(QString::fromStdString(renamed.note), QStringLiteral("à revoir"));
    }

#ifndef Q_OS_WIN
    // Suppr: a question that names the files, then the trash (the sandbox's
    // XDG_DATA_HOME); No keeps them.
    void deleteSendsTheChosenDemosToTheTrash()
    {
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        library_->table()->selectionModel()->select(library_->model().index(namesIn(library_->model()).indexOf("delta.ndm"), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        library_->table()->setFocus();
        {
            ModalAnswerer no(QMessageBox::No);
            QTest::keyClick(library_->table(), Qt::Key_Delete);
            QCOMPARE(no.texts().size(), 1);
            QVERIFY(no.texts()[0].contains(demo("base/demos/alpha.ndm")));
            QVERIFY(no.texts()[0].contains(demo("base/demos/delta.ndm")));
        }
        QVERIFY(QFileInfo::exists(demo("base/demos/alpha.ndm")));

        ModalAnswerer yes(QMessageBox::Yes);
        library_->action(QStringLiteral("Supprimer"))->trigger();
        settle();
        QCOMPARE(yes.texts().size(), 1);
        const QString trash = QString::fromStdString(platform::localDataFolder()) + "/Trash";
        QCOMPARE(readFile(trash + "/files/alpha.ndm"), demoBytes(kDemos[0]));
        QCOMPARE(readFile(trash + "/files/delta.ndm"), demoBytes(kDemos[3]));
        QVERIFY(QFileInfo::exists(trash + "/info/alpha.ndm.trashinfo"));
        QVERIFY(!QFileInfo::exists(demo("base/demos/alpha.ndm")));
        QCOMPARE(namesIn(library_->model()), QStringList({"bravo.ndm", "charlie.ndm", "echo.ndm"}));
    }

    // Where no trash takes the files, a second question, and only Yes deletes.
    void withoutATrashASecondQuestionComesBeforeADeleteForGood()
    {
        struct stat shm {}, here {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(qPrintable(root()), &here) != 0 || shm.st_dev == here.st_dev)
            QSKIP("no second file system at /dev/shm");
        QTemporaryDir otherData(QStringLiteral("/dev/shm/torvane-data-XXXXXX"));
        testenv::EnvironmentOverride dataHome("XDG_DATA_HOME", otherData.path().toStdString());
        openLibrary();
        for (const bool confirmed : {false, true}) {
            select(QStringLiteral("charlie.ndm"));
            ModalAnswerer boxes(QMessageBox::Yes);
            boxes.setBeforeAnswer([&](QMessageBox& box) {
                if (box.text().contains(QStringLiteral("définitivement")))
                    boxes.setAnswer(confirmed ? QMessageBox::Yes : QMessageBox::No);
            });
            library_->trashSelected();
            settle();
            QVERIFY(waitFor([&] { return boxes.texts().size() == 2; }));
            QVERIFY(boxes.texts()[1].contains(demo("pigmod/demos/charlie.ndm")));
            QCOMPARE(QFileInfo::exists(demo("pigmod/demos/charlie.ndm")), !confirmed);
            QCOMPARE(namesIn(library_->model()).contains("charlie.ndm"), !confirmed);
        }
        QVERIFY(!QFileInfo::exists(otherData.path() + "/Trash/files/charlie.ndm"));
    }
#endif

    // Tags and note typed in the details pane, the window's size, columns
    // and sort: all there again after a restart.
    void thePlayersDataAndTheWindowsStateOutliveARestart()
    {
        openLibrary();
        select(QStringLiteral("echo.ndm"));
        library_->tagsBox()->setFocus();
        library_->tagsBox()->setText(QStringLiteral("lan, 2008"));
        QTest::keyClick(library_->tagsBox(), Qt::Key_Return);
        library_->noteBox()->setFocus();
        QTest::keyClicks(library_->noteBox(), QStringLiteral("Tres bonne partie"));
        library_->table()->setFocus();
        library_->resize(900, 640);
        const QSize size = library_->size();
        library_->table()->setColumnWidth(int(Column::Name), 321);
        library_->table()->sortByColumn(int(Column::Size), Qt::DescendingOrder);
        settle();
        closeLibrary();

        openLibrary();
        const library::DemoRow& echo = row(QStringLiteral("echo.ndm"));
        QCOMPARE(echo.tags, (std::vector<std::string>{"lan", "2008"}));
        QCOMPARE(QString::fromStdString(echo.note), QStringLiteral("Tres bonne partie"));
        QCOMPARE(library_->size(), size);
        QCOMPARE(library_->table()->columnWidth(int(Column::Name)), 321);
        QCOMPARE(library_->model().sortColumn(), Column::Size);
        QVERIFY(!library_->model().sortAscending());
        QCOMPARE(library_->table()->horizontalHeader()->sortIndicatorSection(), int(Column::Size));
    }

    void exportsTheShownRows_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("CSV ;") << int(LibraryWindow::ExportFormat::CsvSemicolon)
                               << QByteArray("\xEF\xBB\xBF\"Nom\";\"Chemin\";");
        QTest::newRow("CSV ,") << int(LibraryWindow::ExportFormat::CsvComma) << QByteArray("\xEF\xBB\xBF\"Nom\",\"Chemin\",");
        QTest::newRow("JSON") << int(LibraryWindow::ExportFormat::Json) << QByteArray("[\n{\"path\":");
    }

    void exportsTheShownRows()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, start);
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        library_->setNoteOfSelection(QStringLiteral("dit \"génial\"; vraiment, oui"));
        QTest::keyClicks(library_->filterBox(), QStringLiteral("valley"));
        const QString file = joined(sandbox_->root(), "export.txt");
        library_->exportShownRows(file, LibraryWindow::ExportFormat(format));
        settle();
        const QByteArray bytes = readFile(file);
        QVERIFY2(bytes.startsWith(start), bytes.left(40).constData());
        QVERIFY(bytes.contains("alpha.ndm"));
        QVERIFY(bytes.contains("echo.ndm"));
        QVERIFY(!bytes.contains("bravo.ndm"));
        if (format == int(LibraryWindow::ExportFormat::Json)) {
            QVERIFY(bytes.contains("\"note\":\"dit \\\"génial\\\"; vraiment, oui\""));
        } else {
            // Quotes doubled inside a quoted field; separators kept inside it.
            QVERIFY(bytes.contains("\"dit \"\"génial\"\"; vraiment, oui\""));
            QCOMPARE(bytes.count("\r\n"), 3);
        }
    }
};

GUITEST_MAIN(LibraryWindowTest)
#include "tst_library.moc"
