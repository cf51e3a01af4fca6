// What the player sets in the library window reaches the catalogue, and
// nothing of it is lost or lands on another demo: a write that cannot be
// written stays shown and is retried, the details pane's text is committed
// before a command reads it, tags on several demos change only what they
// share, a delete leaves the next demo chosen, the folders' removal and the
// purge say what goes, and the player's data goes out and comes back in.
#include "LibraryWindowFixture.h"

#include "CatalogueWrites.h"
#include "RootsDialog.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QToolBar>

#include <sqlite3.h>

using namespace guitest;
using library::Column;

namespace {

// A second connection to the catalogue file, as another program (a second
// launcher's sync) would have.
class Connection {
public:
    Connection()
    {
        const int opened = sqlite3_open(library::defaultCatalogueFile().c_str(), &connection_);
        if (opened != SQLITE_OK)
            qFatal("cannot open the catalogue: %s", sqlite3_errstr(opened));
    }
    ~Connection() { sqlite3_close(connection_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Takes the write lock, and keeps it until release().
    bool hold() { return sqlite3_exec(connection_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
    void release() { sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr); }
    // Takes the whole file, so that no other connection can even read it,
    // until the connection closes.
    bool holdEverything()
    {
        return sqlite3_exec(connection_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM demo",
                            nullptr, nullptr, nullptr)
            == SQLITE_OK;
    }

    // The first column of the first row of a query with one text parameter;
    // "<none>" when there is no row.
    QString value(const char* sql, const QString& parameter)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection_, sql, -1, &statement, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql, sqlite3_errmsg(connection_));
        const QByteArray bytes = parameter.toUtf8();
        sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        QString result = QStringLiteral("<none>");
        if (sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return result;
    }

    // The player's data of a demo as stored: "favourite|tags on lines|note".
    QString playerData(const QString& name)
    {
        return value("SELECT favourite || '|' || replace(tags, char(10), ',') || '|' || note FROM demo WHERE name = ?", name);
    }

private:
    sqlite3* connection_ = nullptr;
};

} // namespace

class LibraryWritesTest : public QObject, private LibraryWindowFixture {
    Q_OBJECT

private:
    // A short wait for another program's lock: a write fails fast.
    void openLibraryThatWaitsLittle()
    {
        busyTimeoutMilliseconds_ = 300;
        openLibrary();
    }

    // Adds a demo to the rows chosen.
    void alsoSelect(const QString& name)
    {
        library_->table()->selectionModel()->select(library_->model().index(namesIn(library_->model()).indexOf(name), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QStringList chosenNames() const
    {
        QStringList names;
        for (const QModelIndex& index : library_->table()->selectionModel()->selectedRows())
            names << QString::fromStdString(library_->model().shownRow(index.row()).name);
        names.sort();
        return names;
    }

    QStringList tagsOf(const QString& name)
    {
        QStringList tags;
        for (const std::string& tag : row(name).tags)
            tags << QString::fromStdString(tag);
        return tags;
    }

    bool unsavedMarked(const QString& name)
    {
        return cell(name, Column::Name, Qt::ToolTipRole).contains(QStringLiteral("Non enregistré dans la bibliothèque"));
    }

    // A folder beside the game's with two demos, added to the library.
    QString addArchives()
    {
        const QString archives = joined(sandbox_->root(), "archives");
        writeFile(joined(archives, "foxtrot.ndm"), "ETQW 1.4 maps/quarry");
        writeFile(joined(archives, "golf.ndm"), "ETQW 1.3 maps/sewer");
        library_->addRoot(archives);
        settle();
        return archives;
    }

private slots:
    void init() { openDemos(); }
    void cleanup() { closeDemos(); }

    // Another program holds the whole catalogue file as the window opens
    // (a second launcher in the middle of its work): the window waits for it
    // and says so, never falls back to a catalogue in memory, and shows the
    // rows once the file is free.
    void anOpenWaitsForTheProgramThatHoldsTheCatalogue()
    {
        openLibrary();
        closeLibrary();
        auto other = std::make_unique<Connection>();
        QVERIFY(other->holdEverything());
        ModalAnswerer boxes;
        makeLibrary();
        showLibrary();
        QVERIFY(waitFor(
            [&] {
                return library_->statusLabel()->text().startsWith(
                    QStringLiteral("Bibliothèque occupée par un autre programme : attente ("));
            },
            60000));
        QVERIFY(!library_->loaded());
        other.reset();
        settle();
        QCOMPARE(library_->model().totalCount(), 5);
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    }

    // Another program holds the catalogue's write lock past the busy
    // timeout: Ctrl+D stays shown, marked "non enregistré", and one message
    // says why; the changes made meanwhile wait behind it, in order; once the
    // lock goes a retry writes them all.
    void aChangeThatCannotBeWrittenStaysShownUntilARetryWritesIt()
    {
        openLibraryThatWaitsLittle();
        select(QStringLiteral("charlie.ndm"));
        Connection other;
        QVERIFY(other.hold());
        ModalAnswerer boxes;
        library_->table()->setFocus();
        QTest::keyClick(library_->table(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(waitFor([&] { return boxes.texts().size() == 1; }, 60000));
        QVERIFY2(boxes.texts()[0].startsWith(QStringLiteral("Impossible d'enregistrer dans la bibliothèque :\n"))
                     && boxes.texts()[0].contains(QStringLiteral("locked")),
                 qPrintable(boxes.texts()[0]));
        QVERIFY(library_->unsaved());
        QVERIFY(library_->unsavedMark()->isVisible());
        QVERIFY(library_->detailsUnsavedMark()->isVisible());
        QCOMPARE(cell("charlie.ndm", Column::Favourite), QStringLiteral("★"));
        QVERIFY(unsavedMarked("charlie.ndm"));
        QVERIFY(!unsavedMarked("alpha.ndm"));

        library_->setNoteOfSelection(QStringLiteral("première"));
        library_->setNoteOfSelection(QStringLiteral("seconde"));
        // Retries go on meanwhile, without a second message.
        QTest::qWait(CatalogueWrites::kRetrySeconds * 1000 + 1000);
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(QString::fromStdString(row("charlie.ndm").note), QStringLiteral("seconde"));
        QCOMPARE(other.playerData("charlie.ndm"), QStringLiteral("0||"));

        other.release();
        QVERIFY(waitFor([this] { return !library_->unsaved(); }, 60000));
        QVERIFY(!library_->unsavedMark()->isVisible());
        QVERIFY(!library_->detailsUnsavedMark()->isVisible());
        QCOMPARE(library_->statusLabel()->text(), QStringLiteral("Changements enregistrés dans la bibliothèque."));
        QVERIFY(!unsavedMarked("charlie.ndm"));
        QCOMPARE(other.playerData("charlie.ndm"), QStringLiteral("1||seconde"));
        QCOMPARE(boxes.texts().size(), 1);
    }

    // Closing with a change not written asks; No keeps the window and its
    // retries, which write the change once the lock goes.
    void closingWithAChangeNotWrittenAsksFirst()
    {
        openLibraryThatWaitsLittle();
        select(QStringLiteral("alpha.ndm"));
        Connection other;
        QVERIFY(other.hold());
        ModalAnswerer boxes(QMessageBox::No);
        library_->setFavouriteOfSelection(true);
        QVERIFY(waitFor([&] { return boxes.texts().size() == 1; }, 60000));

        QVERIFY(!library_->close());
        QVERIFY(library_->isVisible());
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts()[1].startsWith(QStringLiteral("Des changements ne sont pas encore enregistrés dans la bibliothèque :")),
                 qPrintable(boxes.texts()[1]));

        other.release();
        QVERIFY(waitFor([this] { return !library_->unsaved(); }, 60000));
        QCOMPARE(other.playerData("alpha.ndm"), QStringLiteral("1||"));
        QVERIFY(library_->close());
        QCOMPARE(boxes.texts().size(), 2);
    }

    // Text typed in the details pane, then Ctrl+N or Ctrl+T at once: the
    // dialog shows what was typed, and OK keeps it.
    void theDialogsShowWhatWasJustTypedInThePane_data()
    {
        QTest::addColumn<bool>("tags");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Note, Ctrl+N") << false << QStringLiteral("tout juste tape");
        QTest::newRow("Étiquettes, Ctrl+T") << true << QStringLiteral("clan, lan");
    }

    void theDialogsShowWhatWasJustTypedInThePane()
    {
        QFETCH(bool, tags);
        QFETCH(QString, typed);
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        QWidget* box = tags ? static_cast<QWidget*>(library_->tagsBox()) : library_->noteBox();
        box->setFocus();
        QTest::keyClicks(box, typed);
        QString shown;
        DialogAnswerer<QInputDialog> dialogs([&](QInputDialog& dialog) {
            shown = dialog.textValue();
            dialog.accept();
        });
        QTest::keyClick(box, tags ? Qt::Key_T : Qt::Key_N, Qt::ControlModifier);
        QVERIFY(waitFor([&] { return dialogs.count() == 1; }));
        QCOMPARE(shown, typed);
        settle();
        Connection other;
        if (tags) {
            QCOMPARE(tagsOf("alpha.ndm"), typed.split(QStringLiteral(", ")));
            QCOMPARE(other.playerData("alpha.ndm"), QStringLiteral("0|clan,lan|"));
        } else {
            QCOMPARE(QString::fromStdString(row("alpha.ndm").note), typed);
            QCOMPARE(other.playerData("alpha.ndm"), QStringLiteral("0||") + typed);
        }
    }

    // A right click on a row opens the commands on rows: they act on the
    // rows chosen when the row is one of them, else on that row alone; a
    // command on one demo acts on the row clicked.
    void theRowMenuActsOnTheRowsItWasOpenedOn_data()
    {
        QTest::addColumn<QStringList>("chosen"); // before the click
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("actedOn");
        QTest::newRow("a row not chosen") << QStringList{"alpha.ndm"} << "charlie.ndm" << QStringList{"charlie.ndm"};
        QTest::newRow("one of the rows chosen") << QStringList{"alpha.ndm", "delta.ndm"} << "delta.ndm"
                                                << QStringList{"alpha.ndm", "delta.ndm"};
    }

    void theRowMenuActsOnTheRowsItWasOpenedOn()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, clicked);
        QFETCH(QStringList, actedOn);
        openLibrary();
        select(chosen[0]);
        for (const QString& name : chosen.mid(1))
            alsoSelect(name);
        QTableView* table = library_->table();
        const QPoint at = table->visualRect(library_->model().index(namesIn(library_->model()).indexOf(clicked), int(Column::Name))).center();
        auto rightClick = [&](const char* item) { return chooseFromContextMenu(table->viewport(), at, QString::fromLatin1(item)); };

        QCOMPARE(rightClick("Favori"),
                 (QStringList{"&Lire", "&Ouvrir le dossier", "&Copier le chemin", "&Renommer…", "&Supprimer…", "&Favori",
                              "É&tiquettes…", "&Note…", "E&xporter la sélection…"}));
        settle();
        for (const DemoFile& file : kDemos) {
            const QString name = QFileInfo(QString::fromUtf8(file.path)).fileName();
            QCOMPARE(row(name).favourite, actedOn.contains(name));
        }
        QCOMPARE(chosenNames(), actedOn);
        QCOMPARE(Connection().playerData(clicked), QStringLiteral("1||"));

        rightClick("CopierChemin");
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(row(clicked).path));

        {
            ModalAnswerer no(QMessageBox::No);
            rightClick("Supprimer");
            QCOMPARE(no.texts().size(), 1);
            for (const DemoFile& file : kDemos)
                QCOMPARE(no.texts()[0].contains(demo(QString::fromUtf8(file.path))),
                         actedOn.contains(QFileInfo(QString::fromUtf8(file.path)).fileName()));
        }

        const QString file = joined(sandbox_->root(), "choisies.csv");
        FileDialogAnswerer files(file);
        rightClick("ExporterSelection");
        settle();
        QCOMPARE(files.count(), 1);
        const QByteArray exported = readFile(file);
        QCOMPARE(exported.count("\r\n"), actedOn.size() + 1);
        for (const QString& name : actedOn)
            QVERIFY2(exported.contains(name.toUtf8()), exported.constData());
    }

    // The window's keys work from every field of the window, save F2 and
    // Suppr in a text field, which keeps them (Suppr there removes the
    // character after the cursor).
    void theWindowsKeysWorkFromEveryField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("action"); // "": the field keeps the key
        const struct {
            const char* name;
            QKeySequence keys;
            const char* action;
        } keys[] = {
            {"Ctrl+D", QKeySequence(Qt::CTRL | Qt::Key_D), "Favori"},
            {"Ctrl+E", QKeySequence(Qt::CTRL | Qt::Key_E), "Exporter"},
            {"Ctrl+T", QKeySequence(Qt::CTRL | Qt::Key_T), "Etiquettes"},
            {"Ctrl+N", QKeySequence(Qt::CTRL | Qt::Key_N), "NoteAction"},
            {"Ctrl+F", QKeySequence(Qt::CTRL | Qt::Key_F), "Filtrer"},
            {"F5", QKeySequence(Qt::Key_F5), "Actualiser"},
            {"F2", QKeySequence(Qt::Key_F2), "Renommer"},
            {"Suppr", QKeySequence(Qt::Key_Delete), "Supprimer"},
        };
        const QStringList textFields = {"Filtre", "Etiquettes", "Note"};
        for (const char* field :
             {"Filtre", "Recherches", "JouablesSeulement", "FavorisSeulement", "Demos", "Etiquettes", "Note", "Copies"})
            for (const auto& key : keys) {
                const bool kept = textFields.contains(field) && (key.keys == QKeySequence(Qt::Key_F2) || key.keys == QKeySequence(Qt::Key_Delete));
                QTest::addRow("%s, %s", field, key.name) << field << key.keys << (kept ? QString() : QString::fromLatin1(key.action));
            }
    }

    void theWindowsKeysWorkFromEveryField()
    {
        QFETCH(QString, field);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, action);
        openLibrary();
        activateLibrary();
        select(QStringLiteral("bravo.ndm"));
        auto* widget = library_->findChild<QWidget*>(field);
        QVERIFY(widget);
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setText(QStringLiteral("abc"));
            line->setCursorPosition(0);
        } else if (auto* note = qobject_cast<QPlainTextEdit*>(widget)) {
            note->setPlainText(QStringLiteral("abc"));
            note->moveCursor(QTextCursor::Start);
        }
        widget->setFocus();
        QCOMPARE(QApplication::focusWidget(), widget);
        QStringList triggered;
        for (QAction* each : library_->findChildren<QAction*>())
            connect(each, &QAction::triggered, this, [&triggered, each] { triggered << each->objectName(); });
        // Whatever the command asks is cancelled.
        DialogAnswerer<QInputDialog> inputs([](QInputDialog& dialog) { dialog.reject(); });
        DialogAnswerer<QFileDialog> files([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).reject(); });
        ModalAnswerer no(QMessageBox::No);
        QTest::keySequence(widget, keys);
        settle();
        QCOMPARE(triggered, action.isEmpty() ? QStringList() : QStringList{action});
        if (action == QLatin1String("Filtrer"))
            QCOMPARE(QApplication::focusWidget(), library_->filterBox());
        if (keys == QKeySequence(Qt::Key_Delete) && action.isEmpty()) {
            const QString text = qobject_cast<QLineEdit*>(widget) ? qobject_cast<QLineEdit*>(widget)->text()
                                                                  : qobject_cast<QPlainTextEdit*>(widget)->toPlainText();
            QCOMPARE(text, QStringLiteral("bc"));
        }
        for (QAction* each : library_->findChildren<QAction*>())
            disconnect(each, &QAction::triggered, this, nullptr);
    }

    // Tab goes from field to field, out of the table at once (never from
    // cell to cell), through the details pane and back to the filter.
    void tabGoesFromFieldToFieldAndOutOfTheTable()
    {
        openLibrary();
        activateLibrary();
        select(QStringLiteral("alpha.ndm"));
        library_->filterBox()->setFocus();
        const QStringList stops = {"Filtre", "Recherches", "JouablesSeulement", "FavorisSeulement", "Demos",
                                   "Etiquettes", "Note", "Copies", "Filtre"};
        QStringList forward = {QApplication::focusWidget()->objectName()};
        for (qsizetype i = 1; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, stops);
        QStringList backward = {QApplication::focusWidget()->objectName()};
        for (qsizetype i = 1; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(backward, stops);
        // Tab typed nothing in the note.
        QCOMPARE(library_->noteBox()->toPlainText(), QString());
    }

    // In the note dialog Tab goes on to the buttons (it types no tab), and
    // Ctrl+Entrée, of either key, says OK.
    void theNoteDialogTabsToItsButtonsAndCtrlEnterSaysOk_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Entrée") << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Entrée of the keypad") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    }

    void theNoteDialogTabsToItsButtonsAndCtrlEnterSaysOk()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        QString afterTab;
        bool tabbedToAButton = false;
        bool typedIn = false;
        DialogAnswerer<QInputDialog> dialogs([&](QInputDialog& dialog) {
            // The dialog's keys are its own while it is the active window
            // (offscreen, the window below may take the activation back).
            auto active = [&dialog] {
                dialog.activateWindow();
                return QTest::qWaitFor([&dialog] { return QApplication::activeWindow() == &dialog; });
            };
            auto* edit = dialog.findChild<QPlainTextEdit*>();
            if (edit && active()) {
                typedIn = dialog.focusWidget() == edit;
                QTest::keyClicks(edit, QStringLiteral("revoir la fin"));
                QTest::keyClick(edit, Qt::Key_Tab);
                tabbedToAButton = qobject_cast<QPushButton*>(dialog.focusWidget()) != nullptr;
                afterTab = edit->toPlainText();
                edit->setFocus();
                if (active())
                    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
            // Still open: the keys did not say OK, and the test fails below.
            if (dialog.isVisible())
                dialog.reject();
        });
        library_->table()->setFocus();
        QTest::keySequence(library_->table(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(dialogs.count(), 1);
        QVERIFY(typedIn);
        QVERIFY(tabbedToAButton);
        QCOMPARE(afterTab, QStringLiteral("revoir la fin"));
        settle();
        QCOMPARE(QString::fromStdString(row("alpha.ndm").note), QStringLiteral("revoir la fin"));
        QCOMPARE(Connection().playerData("alpha.ndm"), QStringLiteral("0||revoir la fin"));
    }

    // "Exporter…" starts in the documents folder, where the player may
    // write, not in the program's folder.
    void theExportStartsInTheDocumentsFolder()
    {
        openLibrary();
        QString startedIn;
        DialogAnswerer<QFileDialog> files([&](QFileDialog& dialog) {
            startedIn = dialog.directory().canonicalPath();
            static_cast<QDialog&>(dialog).reject();
        });
        library_->action(QStringLiteral("Exporter"))->trigger();
        QCOMPARE(files.count(), 1);
        QCOMPARE(startedIn, QDir(sandbox_->documents()).canonicalPath());
    }

    // Two demos chosen, alpha tagged clan and finale, bravo finale: each
    // command changes only what it names, and a tag one of them holds alone
    // stays.
    void tagsOnSeveralDemosChangeOnlyWhatTheCommandNames_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("alpha");
        QTest::addColumn<QString>("bravo");
        const QKeySequence tags(Qt::CTRL | Qt::Key_T);
        QTest::newRow("Étiquettes…: what both share") << tags << "finale" << "finale, revu" << "clan,finale,revu" << "finale,revu";
        QTest::newRow("Étiquettes…: emptied") << tags << "finale" << "" << "clan" << "";
        QTest::newRow("Ajouter une étiquette…") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T) << "" << "revu, clan"
                                                << "clan,finale,revu" << "finale,revu,clan";
        QTest::newRow("Retirer une étiquette…") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R) << "clan,finale" << "clan"
                                                << "finale" << "finale";
    }

    void tagsOnSeveralDemosChangeOnlyWhatTheCommandNames()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, offered);
        QFETCH(QString, answer);
        QFETCH(QString, alpha);
        QFETCH(QString, bravo);
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        library_->setTagsOfSelection({QStringLiteral("clan, finale")});
        select(QStringLiteral("bravo.ndm"));
        library_->setTagsOfSelection({QStringLiteral("finale")});
        alsoSelect(QStringLiteral("alpha.ndm"));

        QString seen;
        DialogAnswerer<QInputDialog> dialogs([&](QInputDialog& dialog) {
            seen = dialog.comboBoxItems().isEmpty() ? dialog.textValue() : dialog.comboBoxItems().join(QLatin1Char(','));
            dialog.setTextValue(answer);
            dialog.accept();
        });
        library_->table()->setFocus();
        QTest::keySequence(library_->table(), keys);
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(seen, offered);
        settle();
        QCOMPARE(tagsOf("alpha.ndm").join(QLatin1Char(',')), alpha);
        QCOMPARE(tagsOf("bravo.ndm").join(QLatin1Char(',')), bravo);
        QVERIFY(tagsOf("charlie.ndm").isEmpty());
        Connection other;
        QCOMPARE(other.playerData("alpha.ndm"), "0|" + alpha + "|");
        QCOMPARE(other.playerData("bravo.ndm"), "0|" + bravo + "|");
    }

    // The toolbar's "Renommer…" while a note is being typed: the note goes
    // to its demo (which then sorts elsewhere), and the rename asks about
    // that demo and renames it.
    void renamingWhileANoteIsTypedRenamesTheDemoChosen()
    {
        openLibrary();
        library_->table()->sortByColumn(int(Column::Note), Qt::AscendingOrder);
        select(QStringLiteral("alpha.ndm"));
        QCOMPARE(library_->table()->currentIndex().row(), 0);
        library_->noteBox()->setFocus();
        QTest::keyClicks(library_->noteBox(), QStringLiteral("zzz a garder"));
        QString asked;
        DialogAnswerer<QInputDialog> dialogs([&](QInputDialog& dialog) {
            asked = dialog.textValue();
            dialog.setTextValue(QStringLiteral("alpha renommée"));
            dialog.accept();
        });
        auto* tools = library_->findChild<QToolBar*>(QStringLiteral("Commandes"));
        QWidget* button = tools->widgetForAction(library_->action(QStringLiteral("Renommer")));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(asked, QStringLiteral("alpha.ndm"));
        settle();
        QVERIFY(QFileInfo::exists(demo("base/demos/alpha renommée.ndm")));
        QVERIFY(QFileInfo::exists(demo("base/demos/bravo.ndm")));
        QCOMPARE(QString::fromStdString(row("alpha renommée.ndm").note), QStringLiteral("zzz a garder"));
        QCOMPARE(Connection().playerData("alpha renommée.ndm"), QStringLiteral("0||zzz a garder"));
    }

#ifndef Q_OS_WIN
    // After Suppr on two demos, the one that followed them is chosen, alone:
    // the next command acts on it only.
    void afterADeleteTheDemoThatFollowedIsChosenAlone()
    {
        openLibrary();
        select(QStringLiteral("bravo.ndm"));
        alsoSelect(QStringLiteral("charlie.ndm"));
        ModalAnswerer yes(QMessageBox::Yes);
        library_->table()->setFocus();
        QTest::keyClick(library_->table(), Qt::Key_Delete);
        settle();
        QCOMPARE(namesIn(library_->model()), QStringList({"alpha.ndm", "delta.ndm", "echo.ndm"}));
        QCOMPARE(QString::fromStdString(library_->model().shownRow(library_->table()->currentIndex().row()).name),
                 QStringLiteral("delta.ndm"));
        QCOMPARE(chosenNames(), QStringList{"delta.ndm"});

        // The question took the window's activation (offscreen, nothing gives it back).
        library_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(library_.get()));
        library_->table()->setFocus();
        QTest::keyClick(library_->table(), Qt::Key_D, Qt::ControlModifier);
        settle();
        for (const QString& name : namesIn(library_->model()))
            QCOMPARE(row(name).favourite, name == QStringLiteral("delta.ndm"));
    }

    // A trashed demo that held player data stays in the catalogue, absent,
    // with its data (its return takes it back): the table shows it so; one
    // without data goes.
    void aTrashedDemoWithPlayerDataStaysAsAnAbsentRow()
    {
        openLibrary();
        select(QStringLiteral("bravo.ndm"));
        library_->setNoteOfSelection(QStringLiteral("à revoir"));
        alsoSelect(QStringLiteral("charlie.ndm"));
        ModalAnswerer yes(QMessageBox::Yes);
        library_->trashSelected();
        settle();
        QCOMPARE(namesIn(library_->model()), QStringList({"alpha.ndm", "bravo.ndm", "delta.ndm", "echo.ndm"}));
        QCOMPARE(row("bravo.ndm").state, library::DemoState::Absent);
        QCOMPARE(cell("bravo.ndm", Column::State), QStringLiteral("absent"));
        QCOMPARE(QString::fromStdString(row("bravo.ndm").note), QStringLiteral("à revoir"));
        Connection other;
        QCOMPARE(other.playerData("bravo.ndm"), QStringLiteral("0||à revoir"));
        QCOMPARE(other.value("SELECT count(*) FROM demo WHERE name = ?", "charlie.ndm"), QStringLiteral("0"));
    }
#endif

    // "Dossiers…": "Retirer" is refused to the game's own folder.
    void theGamesOwnFolderCannotBeRemoved()
    {
        openLibrary();
        const QString archives = addArchives();
        QStringList rows;
        QList<bool> removable;
        DialogAnswerer<RootsDialog> dialogs([&](RootsDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ListeDossiers"));
            auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("RetirerDossier"));
            for (int i = 0; i < list->count(); ++i) {
                list->setCurrentRow(i);
                rows << list->item(i)->text();
                removable << remove->isEnabled();
            }
            dialog.reject();
        });
        library_->action(QStringLiteral("Dossiers"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(rows, QStringList({root() + QStringLiteral("  (dossier du jeu)"), archives}));
        QCOMPARE(removable, QList<bool>({false, true}));
    }

    // Removing a folder: the question counts its demos and the player data
    // that goes with them; Yes forgets them.
    void removingAFolderSaysWhatGoesWithIt()
    {
        openLibrary();
        const QString archives = addArchives();
        select(QStringLiteral("foxtrot.ndm"));
        library_->setFavouriteOfSelection(true);
        library_->setNoteOfSelection(QStringLiteral("belle partie"));
        settle();
        DialogAnswerer<RootsDialog> dialogs([&](RootsDialog& dialog) {
            dialog.findChild<QListWidget*>(QStringLiteral("ListeDossiers"))->setCurrentRow(1);
            dialog.findChild<QPushButton*>(QStringLiteral("RetirerDossier"))->click();
        });
        ModalAnswerer yes(QMessageBox::Yes);
        library_->action(QStringLiteral("Dossiers"))->trigger();
        QVERIFY(waitFor([&] { return yes.texts().size() == 1; }));
        QCOMPARE(yes.texts()[0], QStringLiteral("Retirer le dossier %1 de la bibliothèque ?\n\n"
                                                "La bibliothèque oubliera 2 démos (1 favori, 1 note).\n"
                                                "Les fichiers restent sur le disque.")
                                     .arg(archives));
        settle();
        QCOMPARE(namesIn(library_->model()),
                 QStringList({"alpha.ndm", "bravo.ndm", "charlie.ndm", "delta.ndm", "echo.ndm"}));
    }

    // A removal the catalogue refuses (the game's own folder) or cannot
    // write (another program holds it) is said, and the rows stay.
    void aRemovalThatFailsIsSaidAndTheRowsStay_data()
    {
        QTest::addColumn<bool>("gameFolder");
        QTest::newRow("another program holds the catalogue") << false;
        QTest::newRow("the game's own folder") << true;
    }

    void aRemovalThatFailsIsSaidAndTheRowsStay()
    {
        QFETCH(bool, gameFolder);
        openLibraryThatWaitsLittle();
        const QString archives = addArchives();
        const QString removed = gameFolder ? root() : archives;
        Connection other;
        if (!gameFolder)
            QVERIFY(other.hold());
        ModalAnswerer boxes;
        library_->removeRoot(removed);
        QVERIFY(waitFor([&] { return boxes.texts().size() == 1; }, 60000));
        QVERIFY2(boxes.texts()[0].startsWith(QStringLiteral("Impossible de retirer le dossier %1 de la bibliothèque :\n").arg(removed)),
                 qPrintable(boxes.texts()[0]));
        other.release();
        settle();
        QCOMPARE(library_->model().totalCount(), 7);
        QVERIFY(!library_->unsaved());
        QCOMPARE(other.value("SELECT count(*) FROM root WHERE path = ?", removed), QStringLiteral("1"));
    }

    // "Purger les absents": nothing to purge says so; otherwise the question
    // counts the absent demos and their data, and Yes forgets them.
    void purgingForgetsTheAbsentDemosAfterSayingWhatGoes()
    {
        openLibrary();
        select(QStringLiteral("delta.ndm"));
        library_->setNoteOfSelection(QStringLiteral("perdue ?"));
        ModalAnswerer boxes(QMessageBox::Yes);
        library_->action(QStringLiteral("PurgerAbsents"))->trigger();
        QVERIFY(waitFor([&] { return boxes.texts().size() == 1; }));
        QCOMPARE(boxes.texts()[0], QStringLiteral("Aucune démo de la bibliothèque n'est absente."));

        QVERIFY(QFile::remove(demo("base/demos/delta.ndm")));
        QVERIFY(QFile::remove(demo("base/demos/echo.ndm")));
        library_->startSync();
        settle();
        QCOMPARE(cell("delta.ndm", Column::State), QStringLiteral("absent"));
        library_->action(QStringLiteral("PurgerAbsents"))->trigger();
        QVERIFY(waitFor([&] { return boxes.texts().size() == 2; }));
        QVERIFY2(boxes.texts()[1].contains(QStringLiteral("La bibliothèque oubliera 2 démos (1 note)")), qPrintable(boxes.texts()[1]));
        settle();
        QCOMPARE(namesIn(library_->model()), QStringList({"alpha.ndm", "bravo.ndm", "charlie.ndm"}));
        QCOMPARE(Connection().value("SELECT count(*) FROM demo WHERE presence <> ?", "0"), QStringLiteral("0"));
    }

    // "Exporter les données…" writes the player's data where the player
    // chooses, starting in the documents folder; "Importer les données…"
    // brings it back, says what it did, and the table shows it.
    void thePlayersDataGoesOutAndComesBack()
    {
        openLibrary();
        select(QStringLiteral("alpha.ndm"));
        library_->setFavouriteOfSelection(true);
        select(QStringLiteral("bravo.ndm"));
        library_->setNoteOfSelection(QStringLiteral("à revoir"));
        settle();
        const QString file = joined(sandbox_->root(), "donnees.json");
        FileDialogAnswerer files(file);
        library_->action(QStringLiteral("ExporterDonnees"))->trigger();
        settle();
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.startedIn(), QDir(sandbox_->documents()).canonicalPath());
        const QByteArray exported = readFile(file);
        QVERIFY2(exported.contains("\"favourite\":true"), exported.constData());
        QCOMPARE(exported.count('\n'), 5);

        select(QStringLiteral("alpha.ndm"));
        library_->setFavouriteOfSelection(false);
        select(QStringLiteral("bravo.ndm"));
        library_->setNoteOfSelection(QStringLiteral("changée depuis"));
        ModalAnswerer boxes;
        library_->action(QStringLiteral("ImporterDonnees"))->trigger();
        settle();
        QCOMPARE(files.count(), 2);
        QVERIFY(waitFor([&] { return boxes.texts().size() == 1; }));
        library::ImportReport report;
        report.read = 5;
        report.matched = 5;
        QCOMPARE(boxes.texts()[0], QString::fromStdString(library::importSummary(report)));
        QVERIFY(row("alpha.ndm").favourite);
        // The note typed since stays; the exported one comes after it.
        QCOMPARE(QString::fromStdString(row("bravo.ndm").note), QStringLiteral("changée depuis\n\nà revoir"));
    }
};

GUITEST_MAIN(LibraryWritesTest)
#include "tst_librarywrites.moc"
