// The library window on a catalogue of generated demos: sorting, the filter's
// terms and toggles, the keyboard, playing through the main window's launch,
// renaming and deleting on disk with the player's data kept, that data and
// the window's own state across a restart, the export, the sync as the
// window shows it (progress, rows as they come, "Annuler") and where the
// window first opens on the screen.
#include "IniFile.h"
#include "LibraryExport.h"
#include "SavedSearches.h"
#include "LibraryWindowFixture.h"
#include "WindowPlacement.h"

#include "LaunchWatch.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <cerrno>
#include <cstring>
#include <map>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace guitest;
using library::Column;

class LibraryWindowTest : public QObject, private LibraryWindowFixture {
    Q_OBJECT

private:
    QProgressBar* progressBar() const { return library_->findChild<QProgressBar*>(QStringLiteral("Progression")); }
    QPushButton* cancelButton() const { return library_->findChild<QPushButton*>(QStringLiteral("Annuler")); }

    // A demo file that the sync cannot read until it is released: on Windows
    // one the test holds open (the scan denies sharing), elsewhere a link to
    // a file that no read succeeds on. Each costs a sync its read retries.
    void holdUnreadable(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef Q_OS_WIN
        writeFile(path, "ETQW 1.4");
        auto file = std::make_unique<QFile>(path);
        QVERIFY(file->open(QIODevice::ReadOnly));
        held_[path] = std::move(file);
#else
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
#endif
    }

    void release(const QString& path, const QByteArray& bytes)
    {
#ifdef Q_OS_WIN
        held_.erase(path);
#else
        QVERIFY(QFile::remove(path));
#endif
        writeFile(path, bytes);
    }

    // Demos enough for a sync that lasts, whatever the machine: folders
    // lot00 to lot79 below base/demos, each with 12 demos and one that
    // cannot be read (its retries hold a reader 75 ms), so that the rows
    // come in many batches over seconds. Gives the number of demos in all.
    int writeLots()
    {
        constexpr int kLots = 80;
        constexpr int kDemosPerLot = 12;
        for (int lot = 0; lot < kLots; ++lot) {
            const QString stem = QStringLiteral("lot%1").arg(lot, 2, 10, QLatin1Char('0'));
            for (int i = 0; i < kDemosPerLot; ++i) {
                const QString name = QStringLiteral("%1-%2.ndm").arg(stem).arg(i, 2, 10, QLatin1Char('0'));
                writeFile(demo("base/demos/" + stem + "/" + name), "ETQW 1.4 maps/quarry " + name.toUtf8() + QByteArray(1200, '.'));
            }
            holdUnreadable(demo("base/demos/" + stem + "/" + stem + "-tenu.ndm"));
        }
        return int(std::size(kDemos)) + kLots * (kDemosPerLot + 1);
    }

    // Waits until the first sync has shown rows and is still running.
    void waitForRowsMidSync()
    {
        QVERIFY(waitFor([this] { return library_->syncing() && library_->model().totalCount() > 0; }, 120000));
    }

    std::map<QString, std::unique_ptr<QFile>> held_;

private slots:
    void init() { openDemos(); }

    void cleanup()
    {
        held_.clear();
        closeDemos();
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
        // Sizes in units of 1,024 with a decimal comma; the folder below its
        // root, whose whole path is the tool tip.
        QCOMPARE(text(charlie, Column::Size), QStringLiteral("4,88 Ko"));
        QCOMPARE(text(charlie, Column::Folder), QStringLiteral("Jeu › ") + QDir::toNativeSeparators(QStringLiteral("pigmod/demos")));
        QVERIFY(model.data(model.index(charlie, int(Column::Folder)), Qt::ToolTipRole).toString() == demo("pigmod/demos/charlie.ndm"));
        // Maps apart from each other.
        QCOMPARE(text(namesIn(model).indexOf("bravo.ndm"), Column::Maps), QStringLiteral("The Ark, Island"));
        QCOMPARE(text(charlie, Column::State), QStringLiteral("jouable"));
        const int bravo = namesIn(model).indexOf("bravo.ndm");
        QCOMPARE(text(bravo, Column::State), QStringLiteral("autre version"));
        QVERIFY(model.data(model.index(bravo, int(Column::State)), Qt::ToolTipRole).toString().contains("1.3"));
        // What cannot be played is greyed; what can is not.
        QVERIFY(model.data(model.index(bravo, int(Column::Name)), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.index(charlie, int(Column::Name)), Qt::ForegroundRole).isValid());
        QCOMPARE(library_->countLabel()->text(), QStringLiteral("5 / 5 démos"));
        QVERIFY(library_->statusLabel()->text().startsWith(QStringLiteral("5 démos, 3 jouables, ")));

        // The details pane: the duplicate of alpha, in its folder below its
        // root, whose whole path is its tool tip.
        select(QStringLiteral("alpha.ndm"));
        QVERIFY(waitFor([this] { return library_->duplicatesList()->count() == 1; }));
        QCOMPARE(library_->duplicatesList()->item(0)->text(),
                 QStringLiteral("Jeu › %1 › echo.ndm").arg(QDir::toNativeSeparators(QStringLiteral("base/demos"))));
        QCOMPARE(library_->duplicatesList()->item(0)->toolTip(), demo("base/demos/echo.ndm"));
    }

    // At the window's first size every column shown has room for its whole
    // text, on long names, the longest mod and state and any date; none lies
    // beyond the view. The folder and the maps share what is left, and say
    // what they cut in their tool tip; the note is left to the details pane
    // and the name's tool tip.
    void theDefaultLayoutShowsEveryColumnWhole()
    {
        const QString longName = QStringLiteral("2008-12-18 finale competition.ndm");
        writeFile(demo("competition/demos/tournoi 2008/" + longName),
                  "competition ETQW 1.3 maps/quarry maps/ark maps/outskirts" + QByteArray(70000, '.'));
        const QString unknown = demo("base/demos/clan/entrainement du mercredi soir.ndm");
        writeFile(unknown, "no marker" + QByteArray(1200000, '.'));
        QFile file(unknown);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QFileDevice::FileModificationTime));
        file.close();
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        const QString note = QStringLiteral("Une note bien plus longue que la colonne ne le sera jamais ") + QString(200, 'x');
        library_->setNoteOfSelection(note);
        settle();
        // The window's first size (the offscreen screen is smaller: the window was fitted to it).
        library_->resize(1000, 600);
        QCoreApplication::processEvents();

        QTableView* table = library_->table();
        const LibraryModel& model = library_->model();
        QCOMPARE(cell(longName, Column::Mod), QStringLiteral("competition"));
        QCOMPARE(cell("entrainement du mercredi soir.ndm", Column::State), QStringLiteral("version inconnue"));
        QCOMPARE(cell("entrainement du mercredi soir.ndm", Column::Date), QStringLiteral("28/12/2026 23:58"));
        QVERIFY(table->isColumnHidden(int(Column::Note)));
        QVERIFY(cell("alpha.ndm", Column::Name, Qt::ToolTipRole).endsWith(note));
        int right = 0;
        for (int column = 0; column < model.columnCount(); ++column) {
            if (table->isColumnHidden(column))
                continue;
            right = std::max(right, table->columnViewportPosition(column) + table->columnWidth(column));
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, column);
                QStyleOptionViewItem option;
                option.initFrom(table);
                const int needed = table->itemDelegate()->sizeHint(option, index).width();
                const int room = table->visualRect(index).width();
                const QString text = index.data().toString();
                // The folder's tool tip is the whole path: the folders below the root are in it.
                const QString whole = column == int(Column::Folder) ? text.section(QStringLiteral(" › "), 1) : text;
                if (column == int(Column::Folder) || column == int(Column::Maps))
                    QVERIFY2(needed <= room || index.data(Qt::ToolTipRole).toString().contains(whole), qPrintable(text));
                else
                    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(text).arg(needed).arg(room)));
            }
        }
        // The name and the folder take what the others leave, and no more.
        const int view = table->viewport()->width();
        QVERIFY2(right <= view && right >= view - 2, qPrintable(QStringLiteral("the columns end at %1, the view at %2").arg(right).arg(view)));

        // The sorted column has room for its title and the sort indicator beside it.
        QHeaderView* header = table->horizontalHeader();
        for (const Column sorted : {Column::Name, Column::Version, Column::Size}) {
            table->sortByColumn(int(sorted), Qt::AscendingOrder);
            QVERIFY2(table->columnWidth(int(sorted)) >= header->sectionSizeHint(int(sorted)),
                     qPrintable(model.headerData(int(sorted), Qt::Horizontal).toString()));
        }
    }

    // A right click on the header hides or shows a column (never the name);
    // the widths the player drags and the columns they hide are there again
    // after a restart, until "Largeurs ajustées au contenu" fits them again.
    void theHeaderMenuAndThePlayersWidthsOutliveARestart()
    {
        openLibrary();
        LibraryTable* table = library_->table();
        const int fittedMod = table->columnWidth(int(Column::Mod));
        auto columnsEnd = [&] {
            int right = 0;
            for (int column = 0; column < library_->model().columnCount(); ++column)
                if (!table->isColumnHidden(column))
                    right = std::max(right, table->columnViewportPosition(column) + table->columnWidth(column));
            return right;
        };
        auto choose = [&](const QString& item) {
            QHeaderView* header = table->horizontalHeader();
            return chooseFromContextMenu(header->viewport(), QPoint(5, header->height() / 2), item);
        };
        const QStringList items = choose(QStringLiteral("Colonne%1").arg(int(Column::Version)));
        QCOMPARE(items, (QStringList{"★ Favori", "Nom", "Dossier", "Version", "Mod", "Maps", "Taille", "Date", "État",
                                     "Étiquettes", "Note", "Largeurs ajustées au contenu"}));
        QVERIFY(table->isColumnHidden(int(Column::Version)));
        choose(QStringLiteral("Colonne%1").arg(int(Column::Note)));
        QVERIFY(!table->isColumnHidden(int(Column::Note)));
        choose(QStringLiteral("Colonne%1").arg(int(Column::Name)));
        QVERIFY(!table->isColumnHidden(int(Column::Name)));
        // The note shown takes its text's width, not the room left; the
        // player widens the mod, and the name and the folder give way.
        QVERIFY(table->columnWidth(int(Column::Note)) < table->viewport()->width() / 3);
        table->horizontalHeader()->resizeSection(int(Column::Mod), fittedMod + 60);
        QCOMPARE(columnsEnd(), table->viewport()->width());

        closeLibrary();
        openLibrary();
        QVERIFY(table != library_->table());
        table = library_->table();
        QVERIFY(table->isColumnHidden(int(Column::Version)));
        QVERIFY(!table->isColumnHidden(int(Column::Note)));
        QCOMPARE(table->columnWidth(int(Column::Mod)), fittedMod + 60);
        // A filter that hides the first row, then every row, leaves the
        // columns as they are.
        for (const char* typed : {"e", "ec", "echo", "zzz", ""}) {
            library_->filterBox()->setText(QString::fromLatin1(typed));
            QVERIFY2(table->isColumnHidden(int(Column::Version)), typed);
            QCOMPARE(table->columnWidth(int(Column::Mod)), fittedMod + 60);
        }
        choose(QStringLiteral("LargeursAuto"));
        QCOMPARE(table->columnWidth(int(Column::Mod)), fittedMod);
        QCOMPARE(columnsEnd(), table->viewport()->width());
    }

    // The widths an earlier launcher wrote for every column: those it did
    // not choose itself are the player's, kept; the older key goes.
    void theWidthsOfAnEarlierLayoutAreTakenOver()
    {
        {
            statestore::IniFile ini(sandbox_->ini().toStdString());
            ini.writeString(LibraryWindow::kIniSection, "Colonnes", "24,300,200,55,70,130,80,110,100,100,555");
            ini.save();
        }
        openLibrary();
        QCOMPARE(library_->table()->columnWidth(int(Column::Name)), 300);
        QCOMPARE(library_->table()->playerWidths(), (std::vector<int>{0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        closeLibrary();
        const statestore::IniFile ini(sandbox_->ini().toStdString());
        QVERIFY(!ini.valueExists(LibraryWindow::kIniSection, "Colonnes"));
        QCOMPARE(ini.readString(LibraryWindow::kIniSection, "Largeurs", ""), std::string("0,300,0,0,0,0,0,0,0,0,0"));
    }

    // No row shown: the table says why in its middle (painted there), with
    // the words typed and the toggles ticked.
    void anEmptyResultIsSaidInTheTable_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("playableOnly");
        QTest::addColumn<bool>("favouritesOnly");
        QTest::addColumn<QString>("said");
        QTest::newRow("words") << "zzz équipe" << false << false << "Aucune démo ne correspond à « zzz équipe »";
        QTest::newRow("words and a toggle") << "bravo" << true << false
                                            << "Aucune démo ne correspond à « bravo »\n(parmi les démos jouables)";
        QTest::newRow("a toggle alone") << "" << false << true << "Aucune démo n'est dans les favoris.";
        QTest::newRow("both toggles") << "" << true << true << "Aucune démo favorite n'est jouable.";
        QTest::newRow("rows shown") << "valley" << false << false << "";
    }

    void anEmptyResultIsSaidInTheTable()
    {
        QFETCH(QString, filter);
        QFETCH(bool, playableOnly);
        QFETCH(bool, favouritesOnly);
        QFETCH(QString, said);
        openLibrary();
        library_->filterBox()->setText(filter);
        library_->playableOnlyBox()->setChecked(playableOnly);
        library_->favouritesOnlyBox()->setChecked(favouritesOnly);
        QCOMPARE(library_->table()->emptyText(), said);

        // Ink in the middle of the view, below any row.
        const QImage view = library_->table()->viewport()->grab().toImage();
        const QRgb background = view.pixel(view.width() - 2, view.height() - 2);
        int inked = 0;
        for (int y = view.height() / 3; y < view.height() * 2 / 3; ++y)
            for (int x = view.width() / 4; x < view.width() * 3 / 4; ++x)
                inked += view.pixel(x, y) != background ? 1 : 0;
        QCOMPARE(inked > 0, !said.isEmpty());
    }

    // The count has a place of its own, as wide as its longest text: the
    // toggles beside it never move under the mouse.
    void theTogglesStayPutWhateverTheCount()
    {
        openLibrary();
        const QPoint playable = library_->playableOnlyBox()->pos();
        const QPoint favourites = library_->favouritesOnlyBox()->pos();
        for (const char* count : {"0 / 5 démos", "123456 / 123456 démos", "7 / 12 démos"}) {
            library_->countLabel()->setText(QString::fromUtf8(count));
            QCoreApplication::processEvents();
            QCOMPARE(library_->playableOnlyBox()->pos(), playable);
            QCOMPARE(library_->favouritesOnlyBox()->pos(), favourites);
            QVERIFY(library_->countLabel()->width() >= library_->countLabel()->sizeHint().width());
        }
    }

    // A search kept under a name (the words and the toggles) is in the list
    // beside the filter box after a restart, and gives them back; a name
    // taken asks before replacing; a search forgotten is gone for good.
    void savedSearchesOutliveARestart()
    {
        openLibrary();
        auto action = [this](const QString& text) -> QAction* {
            const auto actions = library_->savedSearches()->menu()->actions();
            const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == text; });
            return found == actions.end() ? nullptr : *found;
        };
        auto keep = [this](const QString& name) {
            DialogAnswerer<QInputDialog> names([&](QInputDialog& dialog) {
                dialog.setTextValue(name);
                dialog.accept();
            });
            library_->savedSearches()->menu()->findChild<QAction*>(QStringLiteral("EnregistrerRecherche"))->trigger();
            QCOMPARE(names.count(), 1);
            QCoreApplication::processEvents();
        };
        QTest::keyClicks(library_->filterBox(), QStringLiteral("valley"));
        library_->playableOnlyBox()->setChecked(true);
        keep(QStringLiteral("Vallée jouable"));
        library_->filterBox()->setText(QStringLiteral("mod:pigmod"));
        library_->playableOnlyBox()->setChecked(false);
        keep(QStringLiteral("Pigmod"));
        QCOMPARE(library_->statusLabel()->text(), QStringLiteral("Recherche « Pigmod » enregistrée."));
        {
            // The same name again: replaced only once the player says so.
            library_->filterBox()->setText(QStringLiteral("mod:pigmod charlie"));
            ModalAnswerer no(QMessageBox::No);
            keep(QStringLiteral("Pigmod"));
            QCOMPARE(no.texts(), QStringList{QStringLiteral("Une recherche s'appelle déjà « Pigmod ». La remplacer ?")});
        }
        closeLibrary();

        openLibrary();
        QCOMPARE(library_->savedSearches()->searches(),
                 (std::vector<SavedSearch>{{"Vallée jouable", "valley", true, false}, {"Pigmod", "mod:pigmod", false, false}}));
        QVERIFY(action(QStringLiteral("Vallée jouable")));
        action(QStringLiteral("Vallée jouable"))->trigger();
        QCOMPARE(library_->filterBox()->text(), QStringLiteral("valley"));
        QVERIFY(library_->playableOnlyBox()->isChecked());
        QCOMPARE(namesIn(library_->model()), (QStringList{"alpha.ndm", "echo.ndm"}));

        QMenu* forget = library_->savedSearches()->menu()->findChild<QMenu*>(QStringLiteral("SupprimerRecherche"));
        forget->actions().at(0)->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(library_->statusLabel()->text(), QStringLiteral("Recherche « Vallée jouable » supprimée."));
        QVERIFY(!action(QStringLiteral("Vallée jouable")));
        closeLibrary();
        openLibrary();
        QCOMPARE(library_->savedSearches()->searches(), (std::vector<SavedSearch>{{"Pigmod", "mod:pigmod", false, false}}));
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
        QTest::addColumn<QString>("problem"); // what the status bar says of a term not understood
        QTest::newRow("map word") << "valley" << false << false << QStringList{"alpha.ndm", "echo.ndm"} << QString();
        QTest::newRow("name, any case") << "ALPHA" << false << false << QStringList{"alpha.ndm"} << QString();
        QTest::newRow("every word") << "valley echo" << false << false << QStringList{"echo.ndm"} << QString();
        QTest::newRow("version:") << "version:1.3" << false << false << QStringList{"bravo.ndm"} << QString();
        QTest::newRow("mod:") << "mod:pigmod" << false << false << QStringList{"charlie.ndm"} << QString();
        QTest::newRow("map:") << "map:ark" << false << false << QStringList{"bravo.ndm"} << QString();
        QTest::newRow("tag:") << "tag:finale" << false << false << QStringList{"bravo.ndm"} << QString();
        QTest::newRow("note word") << "superbe" << false << false << QStringList{"delta.ndm"} << QString();
        QTest::newRow("fav:oui") << "fav:oui" << false << false << QStringList{"charlie.ndm"} << QString();
        QTest::newRow("Jouables seulement") << "" << true << false
                                            << QStringList{"alpha.ndm", "charlie.ndm", "echo.ndm"} << QString();
        QTest::newRow("Favoris") << "" << false << true << QStringList{"charlie.ndm"} << QString();
        QTest::newRow("word and toggle") << "valley" << true << false << QStringList{"alpha.ndm", "echo.ndm"} << QString();
        QTest::newRow("nothing") << "zzz" << false << false << QStringList{} << QString();
        QTest::newRow("state word") << "jouable" << false << false << QStringList{"alpha.ndm", "charlie.ndm", "echo.ndm"}
                                    << QString();
        QTest::newRow("etat:") << "etat:autre" << false << false << QStringList{"bravo.ndm"} << QString();
        QTest::newRow("dossier:") << "dossier:pigmod" << false << false << QStringList{"charlie.ndm"} << QString();
        QTest::newRow("doublon:oui") << "doublon:oui" << false << false << QStringList{"alpha.ndm", "echo.ndm"}
                                     << QString();
        QTest::newRow("doublon:non") << "doublon:non" << false << false
                                     << QStringList{"bravo.ndm", "charlie.ndm", "delta.ndm"} << QString();
        QTest::newRow("term not understood") << "fav:yes" << false << false << QStringList{}
                                             << QStringLiteral("« fav: » attend oui ou non");
    }

    void filtersByWordsTermsAndToggles()
    {
        QFETCH(QString, filter);
        QFETCH(bool, playableOnly);
        QFETCH(bool, favouritesOnly);
        QFETCH(QStringList, names);
        QFETCH(QString, problem);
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
        if (problem.isEmpty())
            QVERIFY(library_->statusLabel()->text().startsWith(QStringLiteral("5 démos, 3 jouables, ")));
        else
            QCOMPARE(library_->statusLabel()->text(), problem);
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

        const QString playing = QStringLiteral("Lecture de « charlie.ndm » dans le jeu…");
        QCOMPARE(library->launchLabel()->text(), playing);
        QVERIFY(library->launchLabel()->isVisible());

        ModalAnswerer boxes;
        library->filterBox()->clear();
        QTest::keyClicks(library->filterBox(), QStringLiteral("alpha"));
        QTest::keyClick(library->filterBox(), Qt::Key_Return);
        QCOMPARE(game_.starts.size(), std::size_t(1));
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8(logic::kLaunchInProgressMessage)});
        QCOMPARE(library->launchLabel()->text(), playing);

        // The game plays, then closes: the launch's cleanup ends it.
        form_->Timer2Timer();
        form_->Timer1->setInterval(3600 * 1000);
        game_.windowPresent = true;
        form_->Timer1Timer();
        QCOMPARE(library->launchLabel()->text(), playing);
        game_.close();
        form_->Timer1Timer();
        QVERIFY(!QFileInfo::exists(joined(sandbox_->gameUser(), "pigmod/demos/TorvaneDemo.ndm")));
        QCOMPARE(library->launchLabel()->text(), QStringLiteral("Lecture de « charlie.ndm » terminée."));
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

    // A copy double-clicked in the details pane becomes the demo chosen,
    // alone; a filter that hides it is cleared, and the status bar says so.
    void aCopyDoubleClickedIsChosenThroughAFilter()
    {
        openLibrary();
        QTest::keyClicks(library_->filterBox(), QStringLiteral("alpha"));
        select(QStringLiteral("alpha.ndm"));
        QListWidget* copies = library_->duplicatesList();
        QVERIFY(waitFor([&] { return copies->count() == 1; }));
        const QRect item = copies->visualItemRect(copies->item(0));
        // A double click, as the view receives it: a press first.
        QTest::mouseClick(copies->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(copies->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(library_->filterBox()->text(), QString());
        QCOMPARE(QString::fromStdString(library_->model().shownRow(library_->table()->currentIndex().row()).name),
                 QStringLiteral("echo.ndm"));
        QCOMPARE(library_->table()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(library_->statusLabel()->text(), QStringLiteral("Filtre « alpha » effacé pour montrer la copie choisie."));
        // The copy's own pane lists alpha, its copy.
        QVERIFY(waitFor([&] { return copies->count() == 1 && copies->item(0)->toolTip() == demo("base/demos/alpha.ndm"); }));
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
            {".ndm", "Donnez un nom à la démo avant « .ndm »."},
            // Longer than a file system takes: the system's reason follows.
            {"a-name-of-300-characters", "Impossible de renommer "},
        };
        for (const Refusal& refusal : refusals) {
            ModalAnswerer boxes;
            const QString name = QString::fromUtf8(refusal.name);
            library_->renameCurrent(name.startsWith("a-name-of-300") ? QString(300, 'a') : name);
            settle();
            QVERIFY(waitFor([&] { return !boxes.texts().isEmpty(); }));
            QVERIFY2(boxes.texts()[0].startsWith(QString::fromUtf8(refusal.message)), qPrintable(boxes.texts()[0]));
            if (name.startsWith("a-name-of-300")) {
                // The system's reason on the lines after the first.
                const QString reason = boxes.texts()[0].section(QLatin1Char('\n'), 1);
                QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(boxes.texts()[0]));
#ifndef Q_OS_WIN
                QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
#endif
            }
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
    // A cell that a spreadsheet would run as a formula is written as text,
    // with a leading apostrophe; the JSON keeps every value exact.
    void theCsvWritesFormulasAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("cells"); // name, tags and note as written
        QTest::newRow("= in a name") << "=HYPERLINK(\"http://x.test\",\"clic\").ndm" << "" << ""
                                     << QStringList{"\"'=HYPERLINK(\"\"http://x.test\"\",\"\"clic\"\").ndm\"", "\"\"", "\"\""};
        QTest::newRow("= in a note") << "a.ndm" << "" << "=2+3" << QStringList{"\"a.ndm\"", "\"\"", "\"'=2+3\""};
        QTest::newRow("+") << "a.ndm" << "" << "+33 6 00" << QStringList{"\"a.ndm\"", "\"\"", "\"'+33 6 00\""};
        QTest::newRow("- in a tag") << "a.ndm" << "-5" << "" << QStringList{"\"a.ndm\"", "\"'-5\"", "\"\""};
        QTest::newRow("@") << "a.ndm" << "" << "@SUM(A1)" << QStringList{"\"a.ndm\"", "\"\"", "\"'@SUM(A1)\""};
        QTest::newRow("tab") << "a.ndm" << "" << "\t=1" << QStringList{"\"a.ndm\"", "\"\"", "\"'\t=1\""};
        QTest::newRow("carriage return") << "a.ndm" << "" << "\r=1" << QStringList{"\"a.ndm\"", "\"\"", "\"'\r=1\""};
        QTest::newRow("= later on") << "2=2.ndm" << "a-b" << "score 3-2 = victoire"
                                    << QStringList{"\"2=2.ndm\"", "\"a-b\"", "\"score 3-2 = victoire\""};
        QTest::newRow("a space first") << "a.ndm" << "" << " =1" << QStringList{"\"a.ndm\"", "\"\"", "\" =1\""};
    }

    void theCsvWritesFormulasAsText()
    {
        QFETCH(QString, name);
        QFETCH(QString, tag);
        QFETCH(QString, note);
        QFETCH(QStringList, cells);
        library::DemoRow row;
        row.name = name.toStdString();
        row.path = (QStringLiteral("demos/") + name).toStdString();
        if (!tag.isEmpty())
            row.tags = {tag.toStdString()};
        row.note = note.toStdString();
        const QString csv = QString::fromStdString(libraryexport::csv({row}, ';'));
        const QStringList lines = csv.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        const QStringList fields = lines[1].split(QLatin1Char(';'));
        QCOMPARE(fields.size(), 12);
        QCOMPARE((QStringList{fields[0], fields[10], fields[11]}), cells);

        const std::string json = libraryexport::json({row});
        QVERIFY(json.find(library::demoRowJson(row)) != std::string::npos);
        QVERIFY(json.find('\'') == std::string::npos);
    }

    // During a sync the status bar counts the files read against the files
    // to read, beside "Annuler"; the rows come in batches while it runs, and
    // through a filter typed meanwhile; the window's thread keeps serving its
    // timers and the keyboard all along.
    void aSyncShowsItsProgressAndItsRowsAsTheyCome()
    {
        const int total = writeLots();
        makeLibrary();
        QObject watcher;
        struct Rows {
            bool syncing;
            int count;
        };
        std::vector<Rows> rows;
        connect(&library_->model(), &LibraryModel::contentChanged, &watcher,
                [&] { rows.push_back({library_->syncing(), library_->model().totalCount()}); });
        struct Bar {
            int value;
            int maximum;
            QString text;
            bool shown;
            bool cancelShown;
        };
        std::vector<Bar> bars;
        QProgressBar* progress = progressBar();
        connect(progress, &QProgressBar::valueChanged, &watcher, [&](int value) {
            bars.push_back({value, progress->maximum(), progress->text(), progress->isVisible(), cancelButton()->isVisible()});
        });
        int ticksWhileSyncing = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &watcher, [&] { ticksWhileSyncing += library_->syncing() ? 1 : 0; });
        ticker.start(10);
        showLibrary();

        waitForRowsMidSync();
        const int firstRows = library_->model().totalCount();
        QVERIFY2(firstRows < total, qPrintable(QString::number(firstRows)));
        QCOMPARE(QApplication::focusWidget(), library_->filterBox());
        QTest::keyClicks(library_->filterBox(), QStringLiteral("lot07"));
        QVERIFY(library_->syncing());
        for (const QString& name : namesIn(library_->model()))
            QVERIFY2(name.startsWith(QStringLiteral("lot07-")), qPrintable(name));
        settle();

        // The rows grew in several steps while the sync ran; the rows that
        // came after the filter was typed went through it.
        QVERIFY(std::any_of(rows.begin(), rows.end(), [&](const Rows& r) { return r.syncing && r.count > 0 && r.count < total; }));
        for (std::size_t i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i].count >= rows[i - 1].count);
        QCOMPARE(library_->model().totalCount(), total);
        QCOMPARE(namesIn(library_->model()).size(), 13);
        QCOMPARE(library_->countLabel()->text(), QStringLiteral("13 / %1 démos").arg(total));

        // The bar counted files, up to the total, with "Annuler" beside it;
        // both went at the end.
        const auto midway = std::find_if(bars.begin(), bars.end(), [&](const Bar& b) { return b.value > 0 && b.value < total; });
        QVERIFY(midway != bars.end());
        for (auto bar = midway; bar != bars.end(); ++bar) {
            QCOMPARE(bar->maximum, total);
            QCOMPARE(bar->text, QStringLiteral("%1 / %2").arg(bar->value).arg(total));
            QVERIFY(bar->shown && bar->cancelShown);
            if (bar != midway)
                QVERIFY(bar->value >= (bar - 1)->value);
        }
        QCOMPARE(bars.back().value, total);
        QVERIFY(!progress->isVisible());
        QVERIFY(!cancelButton()->isVisible());
        QVERIFY(ticksWhileSyncing >= 2);
        QCOMPARE(logged_.filter(QStringLiteral("Bibliothèque actualisée")),
                 QStringList{QStringLiteral("Bibliothèque actualisée : %1 démos, %2 jouables").arg(total).arg(total - 80 - 2)});
    }

    // "Annuler" stops the sync, a second F5 asked meanwhile included: its bar
    // goes, the rows it wrote stay and take the player's data; F5 then reads
    // the rest.
    void annulerStopsTheSyncAndF5FinishesIt()
    {
        const int total = writeLots();
        makeLibrary();
        showLibrary();
        waitForRowsMidSync();
        library_->action(QStringLiteral("Actualiser"))->trigger();
        QVERIFY(cancelButton()->isVisible() && cancelButton()->isEnabled());
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        QVERIFY(!cancelButton()->isEnabled());
        settle();

        const int kept = library_->model().totalCount();
        QVERIFY2(kept > 0 && kept < total, qPrintable(QString::number(kept)));
        QVERIFY(!progressBar()->isVisible());
        QVERIFY(!cancelButton()->isVisible());
        QVERIFY2(library_->statusLabel()->text().endsWith(QStringLiteral(" (actualisation annulée)")),
                 qPrintable(library_->statusLabel()->text()));
        QVERIFY(logged_.filter(QStringLiteral("Bibliothèque actualisée")).isEmpty());
        QCOMPARE(library_->countLabel()->text(), QStringLiteral("%1 / %1 démos").arg(kept));

        // The rows kept are whole and can be used at once.
        for (const library::DemoRow& written : library_->model().shownRows())
            QVERIFY2(written.state == library::DemoState::Unreadable
                         || (written.state != library::DemoState::Absent && !written.fingerprint.empty()),
                     written.path.c_str());
        const QString chosen = namesIn(library_->model()).first();
        select(chosen);
        library_->setFavouriteOfSelection(true);
        library_->setNoteOfSelection(QStringLiteral("gardée"));
        settle();

        library_->table()->setFocus();
        QTest::keyClick(library_->table(), Qt::Key_F5);
        QVERIFY(library_->syncing());
        settle();
        QCOMPARE(library_->model().totalCount(), total);
        QVERIFY(row(chosen).favourite);
        QCOMPARE(QString::fromStdString(row(chosen).note), QStringLiteral("gardée"));
        QVERIFY(library_->statusLabel()->text().startsWith(QStringLiteral("%1 démos, ").arg(total)));
        QCOMPARE(logged_.filter(QStringLiteral("Bibliothèque actualisée")).size(), 1);
    }

    // Files changed on disk between two syncs: at F5 their rows change in
    // the table, the chosen one in the details pane too, while the note the
    // player is typing there stays.
    void aDemoChangedOnDiskChangesInTheTableAndTheDetails()
    {
        const QString held = demo("base/demos/tenu.ndm");
        holdUnreadable(held);
        openLibrary();
        QCOMPARE(cell("tenu.ndm", Column::State), QStringLiteral("illisible"));
        select(QStringLiteral("alpha.ndm"));
        QVERIFY(detailsText().contains(QStringLiteral("<b>Version :</b> 1.4<br>")));
        library_->noteBox()->setFocus();
        QTest::keyClicks(library_->noteBox(), QStringLiteral("en cours"));

        writeFile(demo("base/demos/alpha.ndm"), "pigmod ETQW 1.3 maps/ark" + QByteArray(4100, '.'));
        release(held, "ETQW 1.4 maps/sewer");
        QTest::keyClick(library_->noteBox(), Qt::Key_F5);
        QVERIFY(library_->syncing());
        settle();

        QCOMPARE(cell("alpha.ndm", Column::Version), QStringLiteral("1.3"));
        QCOMPARE(cell("alpha.ndm", Column::Mod), QStringLiteral("pigmod"));
        QCOMPARE(cell("alpha.ndm", Column::Maps), QStringLiteral("The Ark"));
        QCOMPARE(cell("alpha.ndm", Column::Size), QStringLiteral("4,03 Ko"));
        QCOMPARE(cell("alpha.ndm", Column::State), QStringLiteral("autre version"));
        QCOMPARE(cell("tenu.ndm", Column::State), QStringLiteral("jouable"));
        QCOMPARE(cell("tenu.ndm", Column::Maps), QStringLiteral("Sewer"));
        QCOMPARE(library_->table()->currentIndex().row(), namesIn(library_->model()).indexOf("alpha.ndm"));
        for (const char* fact : {"<b>Version :</b> 1.3<br>", "<b>Mod :</b> pigmod<br>", "<b>Maps :</b> The Ark<br>",
                                 "<b>Taille :</b> 4,03 Ko<br>"})
            QVERIFY2(detailsText().contains(QString::fromUtf8(fact)), qPrintable(detailsText()));
        // echo.ndm, its copy before, is no longer one.
        QVERIFY(waitFor([this] { return library_->idle() && library_->duplicatesList()->count() == 0; }));
        QCOMPARE(QApplication::focusWidget(), library_->noteBox());
        QCOMPARE(library_->noteBox()->toPlainText(), QStringLiteral("en cours"));
        library_->table()->setFocus();
        settle();
        QCOMPARE(QString::fromStdString(row(QStringLiteral("alpha.ndm")).note), QStringLiteral("en cours"));
    }

    // A demo that names no mod is of mod "Base", as the main window shows it:
    // the table, the details pane, the filter and the CSV say so; the JSON,
    // in the catalogue's format, has no mod (null).
    void theModReadsTheSameEverywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mod");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("mod marker") << "charlie.ndm" << "pigmod" << QByteArray("\"mod\":\"pigmod\"");
        QTest::newRow("version, no mod") << "alpha.ndm" << "Base" << QByteArray("\"mod\":null");
        QTest::newRow("no marker at all") << "delta.ndm" << "Base" << QByteArray("\"mod\":null");
    }

    void theModReadsTheSameEverywhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, mod);
        QFETCH(QByteArray, json);
        openLibrary();
        QCOMPARE(cell(name, Column::Mod), mod);
        select(name);
        QVERIFY2(detailsText().contains(QStringLiteral("<b>Mod :</b> %1<br>").arg(mod)), qPrintable(detailsText()));

        QStringList sameMod;
        for (const DemoFile& file : kDemos) {
            const QString other = QFileInfo(QString::fromUtf8(file.path)).fileName();
            if (cell(other, Column::Mod) == mod)
                sameMod << other;
        }
        QTest::keyClicks(library_->filterBox(), QStringLiteral("mod:") + mod.toUpper());
        QCOMPARE(namesIn(library_->model()), sameMod);
        library_->filterBox()->clear();
        QTest::keyClicks(library_->filterBox(), mod.toLower() + " " + name.section('.', 0, 0));
        QCOMPARE(namesIn(library_->model()), QStringList{name});

        const QString csv = joined(sandbox_->root(), "mod.csv");
        const QString jsonFile = joined(sandbox_->root(), "mod.json");
        library_->exportShownRows(csv, LibraryWindow::ExportFormat::CsvSemicolon);
        library_->exportShownRows(jsonFile, LibraryWindow::ExportFormat::Json);
        settle();
        const QList<QByteArray> csvLines = readFile(csv).split('\n');
        QCOMPARE(csvLines.size(), 3);
        QCOMPARE(csvLines[0].split(';').at(3), QByteArray("\"Mod\""));
        QCOMPARE(csvLines[1].split(';').at(3), "\"" + mod.toUtf8() + "\"");
        QVERIFY2(readFile(jsonFile).contains(json), readFile(jsonFile).constData());
    }

    // A sync's batch may carry a row read before the player changed its
    // favourite, tags or note: the table keeps what the player set, and
    // takes the rest of what the sync read.
    void aSyncBatchKeepsWhatThePlayerSetMeanwhile()
    {
        library::DemoRow known;
        known.id = 7;
        known.name = "alpha.ndm";
        known.version = "ETQW 1.4";
        known.favourite = true;
        known.tags = {"finale"};
        known.note = "à revoir";
        library::DemoRow fresh = known;
        fresh.id = 8;
        fresh.name = "beta.ndm";
        LibraryModel model;
        model.setRows(std::vector<library::DemoRow>{known});

        library::DemoRow readBefore = known;
        readBefore.favourite = false;
        readBefore.tags.clear();
        readBefore.note.clear();
        readBefore.version = "ETQW 1.3";
        model.updateSyncedRows({readBefore, fresh});

        const std::optional<library::DemoRow> row = model.rowWithId(7);
        QVERIFY(row);
        QCOMPARE(row->version, std::string("ETQW 1.3"));
        QVERIFY(row->favourite);
        QCOMPARE(row->tags, std::vector<std::string>{"finale"});
        QCOMPARE(row->note, std::string("à revoir"));
        QVERIFY(model.rowWithId(8));
        QCOMPARE(model.rowWithId(8)->note, std::string("à revoir"));
    }
};

GUITEST_MAIN(LibraryWindowTest)
#include "tst_library.moc"
