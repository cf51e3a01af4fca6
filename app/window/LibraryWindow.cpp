/*
 * Shows the demo catalogue as a filterable table with a details pane, and runs the player's
 * commands on it. The widgets and the model belong to the window's thread; the catalogue is used
 * in jobs posted to CatalogueThread objects, whose results come back as queued calls. open() loads
 * the rows and starts the first sync, and startSync() then feeds changed rows into the model in
 * batches. A change by the player goes through write(), which shows it in the model at once and
 * hands it to writes_ for the catalogue. Text typed in the details pane takes that path in
 * commitDetails().
 */
#include "LibraryWindow.h"

#include "CatalogueThread.h"
#include "CatalogueWrites.h"
#include "EntryExtraction.h"
#include "HandlerGuard.h"
#include "IniFile.h"
#include "LibraryText.h"
#include "RowText.h"
#include "SavedSearches.h"
#include "Settings.h"
#include "WindowPlacement.h"

#include <platform/Platform.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

using library::DemoRow;
using librarytext::qs;
using librarytext::shown;

namespace {

// Tells the window what a sync does, from the sync's thread: progress at
// most every 50 ms, rows in batches at most every 200 ms, so that the
// window's thread stays free for the player.
class WindowSyncObserver : public library::SyncObserver {
public:
    // Both callbacks are called on the window's thread, from queued calls, while the observer
    // itself lives on the sync's thread. They must therefore use nothing but their arguments and
    // what they own.
    explicit WindowSyncObserver(LibraryWindow* window, std::function<void(LibraryWindow*, library::SyncProgress)> onProgress,
                                std::function<void(LibraryWindow*, std::vector<DemoRow>, std::vector<std::int64_t>)> onRows)
        : window_(window), onProgress_(std::move(onProgress)), onRows_(std::move(onRows))
    {
    }

    void progress(const library::SyncProgress& progress) override
    {
        // A report is dropped when it comes too soon after the last one sent, unless it is the
        // final one. Sent 20 ms after another, 3 of 10 is skipped but 10 of 10 goes through, so
        // the bar does not stop short of its end.
        const auto now = Clock::now();
        if (now - lastProgress_ < std::chrono::milliseconds(50) && progress.filesDone < progress.filesTotal)
            return;
        lastProgress_ = now;
        // Everything is captured by value, because the observer is a local of the sync's job and
        // may be gone when the window gets to the call. With the window as context object, Qt
        // drops calls still queued when it is destroyed.
        QMetaObject::invokeMethod(window_, [window = window_, progress, on = onProgress_] { on(window, progress); },
                                  Qt::QueuedConnection);
    }

    bool wantsRows() const override { return true; }
    void rowsChanged(const std::vector<DemoRow>& rows) override
    {
        // Rows pile up here until flushWhenDue() finds the batch old enough. One call to the
        // window for many rows costs it far less than a call for each demo read.
        changed_.insert(changed_.end(), rows.begin(), rows.end());
        flushWhenDue();
    }

    void rowsRemoved(const std::vector<std::int64_t>& ids) override
    {
        removed_.insert(removed_.end(), ids.begin(), ids.end());
        flushWhenDue();
    }

    // Sends what has piled up, whatever its age. The sync's job calls it once more after the sync,
    // for the rows that came in after the last timed batch; with nothing waiting it posts no call.
    void flush()
    {
        if (changed_.empty() && removed_.empty())
            return;
        QMetaObject::invokeMethod(
            window_,
            [window = window_, changed = std::move(changed_), removed = std::move(removed_), on = onRows_] {
                on(window, changed, removed);
            },
            Qt::QueuedConnection);
        // A vector that was moved from holds unspecified contents, so both are cleared before they
        // collect the next batch.
        changed_.clear();
        removed_.clear();
        lastRows_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;

    // The age is looked at only when rows come in; no timer runs. A batch that is 150 ms old when
    // the last row arrives stays here until the explicit flush().
    void flushWhenDue()
    {
        if (Clock::now() - lastRows_ >= std::chrono::milliseconds(200))
            flush();
    }

    LibraryWindow* window_;
    std::function<void(LibraryWindow*, library::SyncProgress)> onProgress_;
    std::function<void(LibraryWindow*, std::vector<DemoRow>, std::vector<std::int64_t>)> onRows_;
    std::vector<DemoRow> changed_;
    std::vector<std::int64_t> removed_;
    Clock::time_point lastProgress_{};
    // Counted from the observer's creation, so the first rows also wait until 200 ms have passed
    // instead of going out one by one at the start.
    Clock::time_point lastRows_ = Clock::now();
};

} // namespace

// The order of the calls matters: buildActions() puts an action on the table and restoreState()
// sets the table's columns, so both need buildWidgets() first. open() comes last, since its
// answers write to the model, the status bar and the table.
LibraryWindow::LibraryWindow(LibrarySetup setup, QWidget* parent)
    : QMainWindow(parent)
    , setup_(std::move(setup))
{
    setObjectName(QStringLiteral("Bibliotheque"));
    setWindowTitle(QStringLiteral("Bibliothèque des démos - Torvane DemoLauncher"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    // Qt does not count this window when it decides whether the last window has closed, so closing
    // the library neither ends the application nor keeps it running.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1000, 600);
    model_.setInstalledVersion(setup_.catalogue.installedVersion);
    buildWidgets();
    buildActions();
    restoreState();
    showCounts();
    open();
}

LibraryWindow::~LibraryWindow()
{
    // Destroyed with the main window while still open: kept as a close keeps it.
    if (isVisible()) {
        commitDetails();
        saveState();
    }
    // What waits is tried once more; the threads end before anything they
    // answer to goes.
    if (writes_)
        writes_->lastAttempt();
    // Set before the threads are ended: cancel_ is what a running sync was given to watch, and
    // closing_ is what the waiting callback of openOptions() reads. Without them, ending a thread
    // could mean sitting out a whole sync or a wait for a busy catalogue.
    cancel_ = true;
    // An open waiting for another program stops waiting.
    closing_ = true;
    syncThread_.reset();
    // Must come after lastAttempt() above, because writes_ was built on this thread and does its
    // work through it.
    commands_.reset();
    // The widgets go after this, with the QWidget underneath: a field that
    // loses the focus then ("edited" on leaving the tags) must not reach a
    // handler of this window, which is gone by then.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// ------------------------------------------------------------ building

void LibraryWindow::buildWidgets()
{
    auto* central = new QWidget(this);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);

    auto* filterRow = new QHBoxLayout;
    filter_ = new QLineEdit(central);
    filter_->setObjectName(QStringLiteral("Filtre"));
    filter_->setClearButtonEnabled(true);
    filter_->setPlaceholderText(QStringLiteral("Filtrer : mots, version:1.4, mod:pigmod, map:valley, tag:…, fav:oui"));
    filter_->setToolTip(QStringLiteral(
        "Tapez pour filtrer : chaque mot est cherché dans le nom, les maps, le mod, les étiquettes, la note, le dossier et "
        "l'état (majuscules et accents ne comptent pas).\n"
        "Termes : version:1.4  mod:pigmod  map:valley  tag:finale  dossier:tournoi  etat:jouable  fav:oui  doublon:oui\n"
        "Ctrl+F : revenir ici ; flèche bas : aller dans la liste ; Entrée : lire la démo choisie (ou la première)."));
    filter_->installEventFilter(this);
    playableOnly_ = new QCheckBox(QStringLiteral("Jouables seulement"), central);
    playableOnly_->setObjectName(QStringLiteral("JouablesSeulement"));
    favouritesOnly_ = new QCheckBox(QStringLiteral("Favoris"), central);
    favouritesOnly_->setObjectName(QStringLiteral("FavorisSeulement"));
    count_ = new QLabel(central);
    count_->setObjectName(QStringLiteral("Compte"));
    // A place of its own, as wide as the longest count: the toggles beside it
    // never move as the count changes.
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count_->setFixedWidth(count_->fontMetrics().horizontalAdvance(QStringLiteral("999999 / 999999 démos")) + 4);
    // The lambda reads the three filter controls when the button calls it, not now, so a search is
    // saved as it stands at that moment. The first field of the SavedSearch is left empty here.
    searches_ = new SavedSearchesButton(
        setup_.iniFile,
        [this] { return SavedSearch{{}, filter_->text(), playableOnly_->isChecked(), favouritesOnly_->isChecked()}; }, central);
    filterRow->addWidget(filter_, 1);
    filterRow->addWidget(searches_);
    filterRow->addWidget(playableOnly_);
    filterRow->addWidget(favouritesOnly_);
    filterRow->addWidget(count_);
    layout->addLayout(filterRow);
    layout->addWidget(splitter, 1);

    table_ = new LibraryTable(model_, splitter);
    table_->setObjectName(QStringLiteral("Demos"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the details pane instead of from cell to cell.
    table_->setTabKeyNavigation(false);
    table_->setSortingEnabled(true);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // With sorting enabled, setting the header's indicator also sorts the table. The list thus
    // starts by name, ascending, and restoreState() replaces that order when the INI file holds a
    // usable one.
    table_->horizontalHeader()->setSortIndicator(static_cast<int>(library::Column::Name), Qt::AscendingOrder);

    details_ = new LibraryDetails(model_, splitter);
    // When the window grows, the table gets three parts of the new height and the details pane
    // one; the sizes set below are only the starting point.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 170});
    setCentralWidget(central);
    // Tab goes along the filter's row, into the table and on to the details pane.
    QWidget* const stops[] = {filter_, searches_, playableOnly_, favouritesOnly_, table_,
                              details_->tagsBox(), details_->noteBox(), details_->copiesList()};
    // Starts at 1 because each call links a widget to the one before it: eight stops make seven
    // links. A widget added to the row has to be put in the array at its place.
    for (std::size_t i = 1; i < std::size(stops); ++i)
        setTabOrder(stops[i - 1], stops[i]);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Etat"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progression"));
    progress_->setMaximumWidth(220);
    progress_->setFormat(QStringLiteral("%v / %m"));
    cancelButton_ = new QPushButton(QStringLiteral("Annuler"), this);
    cancelButton_->setObjectName(QStringLiteral("Annuler"));
    cancelButton_->setToolTip(QStringLiteral("Arrêter l'actualisation de la bibliothèque"));
    unsavedMark_ = new QLabel(QStringLiteral("⚠ non enregistré"), this);
    unsavedMark_->setObjectName(QStringLiteral("NonEnregistre"));
    unsavedMark_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    launch_ = new QLabel(this);
    launch_->setObjectName(QStringLiteral("Lecture"));
    launch_->hide();
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(launch_);
    statusBar()->addPermanentWidget(unsavedMark_);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancelButton_);
    progress_->hide();
    cancelButton_->hide();
    unsavedMark_->hide();

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setFilterText(text); });
    connect(filter_, &QLineEdit::returnPressed, this, [this] { HandlerGuard::run(this, [this] { playCurrent(); }); });
    connect(playableOnly_, &QCheckBox::toggled, this, [this](bool on) { model_.setPlayableOnly(on); });
    // A saved search is put into the controls and not into the model: their own signals carry it
    // there, so what the player sees in the filter row and what the model filters by stay the
    // same.
    connect(searches_, &SavedSearchesButton::chosen, this, [this](const SavedSearch& search) {
        filter_->setText(search.filter);
        playableOnly_->setChecked(search.playableOnly);
        favouritesOnly_->setChecked(search.favouritesOnly);
    });
    connect(searches_, &SavedSearchesButton::told, status_, &QLabel::setText);
    connect(favouritesOnly_, &QCheckBox::toggled, this, [this](bool on) { model_.setFavouritesOnly(on); });
    // When the current row is no longer the demo in the details pane (another took its place, or
    // none is current), the pane is filled anew. Otherwise only the facts read from the file are
    // refreshed, and the copies are asked for again only if those facts changed.
    connect(&model_, &LibraryModel::contentChanged, this, [this] {
        showCounts();
        if (const std::optional<DemoRow> row = currentRow(); !row || row->id != details_->rowId())
            showDetails();
        else
            showFacts(*row);
    });
    // commitDetails() has to run first: the table's current row has already moved, but the pane
    // still holds the previous demo's id and text. After showDetails() what was typed there would
    // be lost.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        commitDetails();
        showDetails();
    });
    connect(table_, &QTableView::doubleClicked, this, [this] { HandlerGuard::run(this, [this] { playCurrent(); }); });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &LibraryWindow::showRowMenu);
    connect(details_, &LibraryDetails::edited, this, [this] { commitDetails(); });
    // These filters let eventFilter() keep F2 for the tags and the note, as the filter box has it;
    // without them the key would open the rename question while the player types.
    details_->tagsBox()->installEventFilter(this);
    details_->noteBox()->installEventFilter(this);
    connect(details_, &LibraryDetails::copyChosen, this, [this](std::int64_t id) { goToCopy(id); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelSync(); });
}

QAction* LibraryWindow::action(const QString& objectName) const
{
    // Finds an action by the name given to it in buildActions(), or null if there is none.
    // Renaming an action there breaks the callers that ask for it by name.
    return findChild<QAction*>(objectName);
}

void LibraryWindow::buildActions()
{
    // A command runs under the general error handler, on rows that hold what
    // the player has just typed in the details pane.
    auto make = [this](const char* name, const char* text, const QKeySequence& keys, const char* tip,
                       std::function<void()> run, Qt::ShortcutContext context = Qt::WindowShortcut) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(context);
        // A command without keys gives an empty text here and keeps its plain tip. The one on F2
        // reads "Renommer le fichier de la démo (F2)".
        const QString shortcut = keys.toString(QKeySequence::NativeText);
        action->setToolTip(shortcut.isEmpty() ? QString::fromUtf8(tip)
                                              : QStringLiteral("%1 (%2)").arg(QString::fromUtf8(tip), shortcut));
        // The function is moved into the connection, which keeps it for as long as the action
        // lives. The inner lambda may take it by reference because HandlerGuard::run is handed it
        // while this call is still under way.
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
            HandlerGuard::run(this, [this, &run] {
                commitDetails();
                run();
            });
        });
        return action;
    };
    // Enter belongs to the table: the filter box plays on its own, the note
    // types a new line. F2 and Suppr work from any field but the text
    // fields, which keep them (see eventFilter).
    QAction* play = make("Lire", "&Lire", Qt::Key_Return, "Lire la démo choisie dans le jeu", [this] { playCurrent(); },
                         Qt::WidgetShortcut);
    QAction* openFolder = make("OuvrirDossier", "&Ouvrir le dossier", QKeySequence(Qt::CTRL | Qt::Key_O),
                               "Montrer le dossier de la démo (ou de son archive) dans l'explorateur de fichiers", [this] {
                                   if (const std::optional<DemoRow> row = currentRow())
                                       platform::openFolder(platform::extractFilePath(library::fileOf(*row)));
                               });
    QAction* copyPath = make("CopierChemin", "&Copier le chemin", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                             "Copier le chemin complet de la démo (ou de son archive)", [this] {
                                 if (const std::optional<DemoRow> row = currentRow())
                                     QApplication::clipboard()->setText(qs(library::fileOf(*row)));
                             });
    QAction* extract = make("ExtraireVers", "E&xtraire vers…", {},
                            "Écrire dans un dossier les démos choisies qui sont dans des archives",
                            [this] { askExtract(); });
    QAction* rename = make("Renommer", "&Renommer…", Qt::Key_F2, "Renommer le fichier de la démo", [this] { askRename(); });
    QAction* remove = make("Supprimer", "&Supprimer…", QKeySequence::Delete,
                           "Mettre les démos choisies à la corbeille", [this] { trashSelected(); });
    QAction* favourite = make("Favori", "&Favori", QKeySequence(Qt::CTRL | Qt::Key_D),
                              "Ajouter les démos choisies aux favoris, ou les en retirer", [this] {
                                  // One command does both ways: only when each chosen demo is a
                                  // favourite are they taken out. With three chosen and two of
                                  // them favourites, all becomes false and the three are set; a
                                  // second press finds three favourites and clears them. An id the
                                  // model does not hold counts as not favourite.
                                  const auto ids = selectedIds();
                                  const bool all = !ids.empty() && std::all_of(ids.begin(), ids.end(), [this](auto id) {
                                      const std::optional<DemoRow> row = model_.rowWithId(id);
                                      return row && row->favourite;
                                  });
                                  setFavouriteOfSelection(!all);
                              });
    QAction* tags = make("Etiquettes", "É&tiquettes…", QKeySequence(Qt::CTRL | Qt::Key_T),
                         "Changer les étiquettes que les démos choisies ont toutes en commun", [this] { askTags(); });
    QAction* addTag = make("AjouterEtiquette", "&Ajouter une étiquette…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
                           "Ajouter une étiquette aux démos choisies, sans toucher à leurs autres étiquettes",
                           [this] { askAddTags(); });
    QAction* removeTag = make("RetirerEtiquette", "Reti&rer une étiquette…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                              "Retirer une étiquette des démos choisies qui l'ont", [this] { askRemoveTag(); });
    QAction* note = make("NoteAction", "&Note…", QKeySequence(Qt::CTRL | Qt::Key_N),
                         "Écrire une note sur les démos choisies", [this] { askNote(); });
    QAction* folders = make("Dossiers", "&Dossiers…", {}, "Les dossiers que la bibliothèque parcourt (ajouter, retirer)",
                            [this] { showRoots(); });
    QAction* refresh = make("Actualiser", "&Actualiser", Qt::Key_F5, "Relire les dossiers de la bibliothèque",
                            [this] { startSync(); });
    // The rows are asked of the model when the command runs, so the export follows the filter and
    // the order of that moment.
    QAction* exportRows = make("Exporter", "&Exporter…", QKeySequence(Qt::CTRL | Qt::Key_E),
                               "Enregistrer les démos affichées en CSV (tableur) ou en JSON",
                               [this] { askExport(model_.shownRows(), QStringLiteral("Exporter les démos affichées")); });
    QAction* exportSelection = make("ExporterSelection", "E&xporter la sélection…", {},
                                    "Enregistrer les démos choisies en CSV (tableur) ou en JSON",
                                    [this] { askExport(selectedRows(), QStringLiteral("Exporter les démos choisies")); });
    QAction* find = make("Filtrer", "&Filtrer la liste", QKeySequence::Find, "Aller dans la zone de filtre", [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    QAction* purge = make("PurgerAbsents", "&Purger les absents…", {},
                          "Oublier les démos absentes de leur dossier, avec leurs favoris, étiquettes et notes",
                          [this] { askPurgeAbsent(); });
    QAction* exportData = make("ExporterDonnees", "Exporter les &données…", {},
                               "Enregistrer les favoris, étiquettes et notes de toute la bibliothèque dans un fichier",
                               [this] { askExportData(); });
    QAction* importData = make("ImporterDonnees", "&Importer les données…", {},
                               "Reprendre les favoris, étiquettes et notes d'un fichier exporté", [this] { askImportData(); });
    QAction* closeWindow = make("Fermer", "&Fermer", QKeySequence(Qt::CTRL | Qt::Key_W), "Fermer la bibliothèque",
                                [this] { close(); });
    // The action's shortcut has widget scope, so it works only while a widget that carries the
    // action has the focus. Without this line Enter in the table would not play the demo.
    table_->addAction(play);

    // A shortcut works only for an action that sits on some widget. The two menus of the menu bar
    // hold every command made above, including those missing from the toolbar and the row menu, so
    // a new command with keys has to be added to one of them.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Bibliothèque"));
    file->addActions({find, folders, refresh, exportRows});
    file->addSeparator();
    file->addActions({purge, importData, exportData});
    file->addSeparator();
    file->addAction(closeWindow);
    QMenu* demo = menuBar()->addMenu(QStringLiteral("&Démo"));
    demo->addActions({play, openFolder, copyPath, extract, rename, remove});
    demo->addSeparator();
    demo->addActions({favourite, tags, addTag, removeTag, note});
    demo->addSeparator();
    demo->addAction(exportSelection);
    for (QMenu* menu : {file, demo})
        menu->setToolTipsVisible(true);

    // The same commands on the rows right-clicked.
    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("MenuDemo"));
    rowMenu_->setToolTipsVisible(true);
    rowMenu_->addActions({play, openFolder, copyPath, rename, remove});
    rowMenu_->addSeparator();
    rowMenu_->addActions({favourite, tags, note});
    rowMenu_->addSeparator();
    rowMenu_->addAction(exportSelection);

    QToolBar* tools = addToolBar(QStringLiteral("Commandes"));
    tools->setObjectName(QStringLiteral("Commandes"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addActions({play, openFolder, rename, remove, favourite});
    tools->addSeparator();
    tools->addActions({folders, refresh, exportRows});
}

// ------------------------------------------------------------ state in the INI file

namespace {

// "3,0,120" and back; what is not a number reads as 0.
std::vector<int> numbers(const std::string& text)
{
    std::vector<int> values;
    // Splitting "" would give one empty part and so the list {0}. For the hidden columns that
    // would mean column 0, where an empty text has to mean that none is hidden. numbersText()
    // writes an empty list as "", so it comes back unchanged.
    if (text.empty())
        return values;
    for (const QString& part : QString::fromStdString(text).split(QLatin1Char(',')))
        values.push_back(part.trimmed().toInt());
    return values;
}

std::string numbersText(const std::vector<int>& values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(',')).toStdString();
}

// The widths an earlier launcher wrote for every column (key "Colonnes"),
// dragged by the player or not: a width other than that launcher's default
// is the player's. The note, last, filled the room left: never the player's.
std::vector<int> widthsSetInOldLayout(const std::string& text)
{
    const int oldDefaults[] = {24, 220, 200, 55, 70, 130, 80, 110, 100, 100};
    // A text starting "24,300,200" gives 0, 300, 0: only the second width differs from its default
    // and is kept. The resize fills a short list with 0 and cuts a longer one to ten, so an absent
    // key leaves every column fitted to its texts.
    std::vector<int> widths = numbers(text);
    widths.resize(std::size(oldDefaults));
    for (std::size_t column = 0; column < widths.size(); ++column)
        if (widths[column] == oldDefaults[column])
            widths[column] = 0;
    return widths;
}

} // namespace

void LibraryWindow::restoreState()
{
    try {
        const statestore::IniFile ini(setup_.iniFile);
        const std::string geometry = ini.readString(kIniSection, "Geometrie", "");
        // If Qt refuses the saved geometry, the flag is set and showEvent() places the window as a
        // new one. If it is accepted, the flag is cleared and the window comes back where it was.
        if (!geometry.empty())
            placeWhenShown_ = !restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
        // "Largeurs" wins as soon as the key exists, even when its value is empty. The old
        // "Colonnes" is read only without it, which happens until saveState() has written the new
        // key and erased the old one.
        table_->setPlayerWidths(ini.valueExists(kIniSection, "Largeurs") ? numbers(ini.readString(kIniSection, "Largeurs", ""))
                                                                         : widthsSetInOldLayout(ini.readString(kIniSection, "Colonnes", "")));
        // An existing but empty key says that the player hides nothing, while a missing key leaves
        // the table's own default. Testing the text for emptiness would mix the two up.
        if (ini.valueExists(kIniSection, "ColonnesMasquees"))
            table_->setHiddenColumns(numbers(ini.readString(kIniSection, "ColonnesMasquees", "")));
        const int column = ini.readInteger(kIniSection, "Tri", static_cast<int>(library::Column::Name));
        const bool ascending = ini.readBool(kIniSection, "TriCroissant", true);
        // A number outside the model's columns is ignored, and the order by name from
        // buildWidgets() stays.
        if (column >= 0 && column < model_.columnCount())
            table_->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    } catch (const statestore::IniError& error) {
        // A failure to read is logged and does not stop the window from opening: what was restored
        // before the error stays, and the rest keeps its defaults.
        if (setup_.log)
            setup_.log(error.what());
    }
}

void LibraryWindow::saveState()
{
    try {
        statestore::IniFile ini(setup_.iniFile);
        ini.writeString(kIniSection, "Geometrie", saveGeometry().toBase64().toStdString());
        ini.writeString(kIniSection, "Largeurs", numbersText(table_->playerWidths()));
        ini.writeString(kIniSection, "ColonnesMasquees", numbersText(table_->hiddenColumns()));
        ini.eraseKey(kIniSection, "Colonnes");
        // The order is asked of the model, which knows by what column the rows are really sorted;
        // the number is the one restoreState() passes back to sortByColumn().
        ini.writeInteger(kIniSection, "Tri", static_cast<int>(model_.sortColumn()));
        ini.writeBool(kIniSection, "TriCroissant", model_.sortAscending());
        ini.save();
    } catch (const statestore::IniError& error) {
        if (setup_.log)
            setup_.log(error.what());
    }
}

// The window closes on what the catalogue holds: the writes on their way are
// waited for, and a change that could not be written is left only when the
// player says so (the retries go on otherwise, the window open).
void LibraryWindow::closeEvent(QCloseEvent* event)
{
    // Text still being typed becomes a write here, before the checks below, so that it is waited
    // for and counted among the unsaved changes like any other.
    commitDetails();
    if (writes_->running()) {
        // The nested loop keeps this thread handling events, which the writes' signal and the
        // queued answers need; a plain blocking wait would hold them up. The connection has the
        // loop as its context object and ends with it.
        QEventLoop loop;
        connect(writes_, &CatalogueWrites::unsavedChanged, &loop, [this, &loop] {
            if (!writes_->running())
                loop.quit();
        });
        QApplication::setOverrideCursor(Qt::WaitCursor);
        loop.exec();
        QApplication::restoreOverrideCursor();
    }
    if (writes_->unsaved()) {
        if (!question(QStringLiteral("Des changements ne sont pas encore enregistrés dans la bibliothèque :\n%1\n\n"
                                     "La bibliothèque réessaie toutes les %2 secondes. Fermer quand même ? "
                                     "Ces changements seront perdus.")
                          .arg(writes_->reason())
                          .arg(CatalogueWrites::kRetrySeconds))) {
            // Leaving before saveState() and cancel_ keeps everything as it was: the window stays
            // open and a sync under way goes on.
            event->ignore();
            return;
        }
        // The player has just agreed to lose these changes, so none of them may stay waiting in
        // writes_ for a later try.
        writes_->discard();
    }
    saveState();
    // Tells a running sync to stop, since nobody watches it any more. startSync() clears the flag
    // again, so a later sync is not affected.
    cancel_ = true;
    QMainWindow::closeEvent(event);
}

// The flag is read and cleared in one step, so the window is placed at its first showing only;
// shown again later, it stays where the player left it.
void LibraryWindow::showEvent(QShowEvent* event)
{
    // The window's frame is known now, before the window is on the screen.
    if (std::exchange(placeWhenShown_, false))
        WindowPlacement::placeNewWindow(*this, parentWidget());
    QMainWindow::showEvent(event);
}

// ------------------------------------------------------------ catalogue

void LibraryWindow::open()
{
    // The thread is made before writes_, which takes a reference to it. The opening posted below
    // is the first job on this thread, ahead of the commands and writes that come later.
    commands_ = std::make_unique<CatalogueThread>(QStringLiteral("Bibliotheque commandes"));
    writes_ = new CatalogueWrites(*commands_, this);
    connect(writes_, &CatalogueWrites::unsavedChanged, this, [this] { showUnsaved(); });
    connect(writes_, &CatalogueWrites::failed, this, [this](const QString& reason) {
        message(QStringLiteral("Impossible d'enregistrer dans la bibliothèque :\n%1\n\n"
                               "Vos changements restent affichés, marqués « non enregistré », et seront enregistrés "
                               "dès que possible (nouvel essai toutes les %2 secondes).")
                    .arg(reason)
                    .arg(CatalogueWrites::kRetrySeconds));
    });
    connect(writes_, &CatalogueWrites::saved, this,
            [this] { status_->setText(QStringLiteral("Changements enregistrés dans la bibliothèque.")); });
    const library::OpenOptions options = openOptions();
    // The job gets the thread's own catalogue pointer by reference and fills it, and the jobs that
    // follow find it there. Rows and roots are read out here and handed over, so the window's
    // thread does not touch the catalogue.
    commands_->post([this, options](std::unique_ptr<library::Catalogue>& catalogue) {
        library::OpenReport report;
        catalogue = library::Catalogue::open(options, report);
        library::RowStore rows = catalogue->rows();
        std::vector<library::Root> roots = catalogue->roots();
        QMetaObject::invokeMethod(
            this,
            [this, report, rows = std::move(rows), roots = std::move(roots)]() mutable {
                for (const std::string& line : report.logLines)
                    if (setup_.log)
                        setup_.log(line);
                // Needed before startSync() below, where syncer() picks the thread by it.
                inMemory_ = report.inMemory;
                model_.setRoots(std::move(roots));
                model_.setRows(std::move(rows));
                // From here on startSync() does its work and the empty table may give a reason;
                // before, there would be nothing true to say about the library.
                loaded_ = true;
                // The message box is modal, so the first sync begins only once the player has
                // closed it.
                if (!report.message.empty())
                    message(shown(report.message));
                startSync();
            },
            Qt::QueuedConnection);
    });
}

// The catalogue's options, with a word in the status bar while another
// program (a second launcher's sync) holds the file and the open waits.
library::OpenOptions LibraryWindow::openOptions()
{
    library::OpenOptions options = setup_.catalogue;
    // Called on the thread that is opening the catalogue, which is why the status text is queued
    // to the window. Returning false gives up the wait; true lets it go on.
    options.waiting = [this](int seconds) {
        if (closing_)
            return false;
        QMetaObject::invokeMethod(
            this,
            [this, seconds] {
                status_->setText(
                    QStringLiteral("Bibliothèque occupée par un autre programme : attente (%1 s)…").arg(seconds));
            },
            Qt::QueuedConnection);
        return true;
    };
    return options;
}

// The sync has a connection of its own, so that the player's commands never
// wait for it; a catalogue kept in memory has only the one.
CatalogueThread& LibraryWindow::syncer()
{
    if (inMemory_)
        return *commands_;
    // Made at the first sync and kept for the next ones, with the catalogue it has opened. When
    // the catalogue is in memory the sync shares the commands' thread, so commands posted
    // meanwhile wait for its end.
    if (!syncThread_)
        syncThread_ = std::make_unique<CatalogueThread>(QStringLiteral("Bibliotheque actualisation"));
    return *syncThread_;
}

void LibraryWindow::startSync()
{
    // Asked too early, this does nothing and nothing is lost: open() starts a sync itself once the
    // rows are loaded.
    if (!loaded_)
        return;
    if (syncing_) {
        // Another sync follows this one (a folder was added meanwhile).
        syncAgain_ = true;
        return;
    }
    syncing_ = true;
    // emptyTableText() looks at syncing_, so this has to come after the flag is set; an empty
    // library then reads as being searched instead of having no demos.
    table_->setEmptyText(emptyTableText());
    // A cancel or a close leaves the flag set. It is cleared before the job is posted, or the new
    // sync would be told to stop from the start.
    cancel_ = false;
    // A range of 0 to 0 makes Qt show a busy bar without a value, until the first progress report
    // brings the number of files.
    progress_->setRange(0, 0);
    progress_->show();
    cancelButton_->show();
    cancelButton_->setEnabled(true);
    status_->setText(QStringLiteral("Actualisation de la bibliothèque…"));
    const library::OpenOptions options = openOptions();
    syncer().post([this, options](std::unique_ptr<library::Catalogue>& catalogue) {
        // The sync's own thread has no catalogue the first time and opens one, which later syncs
        // use again. With a catalogue in memory the job runs on the commands' thread and finds the
        // one open() put there.
        if (!catalogue) {
            library::OpenReport report;
            catalogue = library::Catalogue::open(options, report);
        }
        WindowSyncObserver observer(
            this,
            [](LibraryWindow* window, library::SyncProgress progress) {
                window->progress_->setRange(0, static_cast<int>(progress.filesTotal));
                window->progress_->setValue(static_cast<int>(progress.filesDone));
            },
            [](LibraryWindow* window, std::vector<DemoRow> changed, std::vector<std::int64_t> removed) {
                // Runs on the window's thread while the sync goes on with the next files, so the
                // table changes batch by batch and not at the end.
                window->model_.forgetRows(removed);
                window->model_.updateSyncedRows(std::move(changed));
            });
        const library::SyncResult result = catalogue->sync(observer, cancel_);
        // Must come before the final call below: queued calls to the same object arrive in the
        // order they were posted, so the last rows are in the model when the counts are shown and
        // logged.
        observer.flush();
        std::vector<library::Root> roots = catalogue->roots();
        QMetaObject::invokeMethod(
            this,
            [this, result, roots = std::move(roots)] {
                // Cleared first, for two reasons: showCounts() leaves the status text alone while
                // a sync runs, and startSync() below would only note the wish for another one.
                syncing_ = false;
                model_.setRoots(roots);
                progress_->hide();
                cancelButton_->hide();
                showCounts();
                if (result.cancelled)
                    status_->setText(status_->text() + QStringLiteral(" (actualisation annulée)"));
                else if (setup_.log)
                    setup_.log("Bibliothèque actualisée : " + std::to_string(model_.totalCount()) + " démos, "
                               + std::to_string(model_.playableCount()) + " jouables");
                // The wish is cleared as it is read; left set, each sync would start another at
                // its end.
                if (std::exchange(syncAgain_, false))
                    startSync();
            },
            Qt::QueuedConnection);
    });
}

void LibraryWindow::cancelSync()
{
    // Stops the sync asked for meanwhile too.
    syncAgain_ = false;
    // This only asks for the stop. The bar and the button go away when the sync's final call
    // arrives, and until the next sync the button stays grey so that a second click has nothing to
    // do.
    cancel_ = true;
    cancelButton_->setEnabled(false);
}

// Runs job on the commands' thread, then answered on the window's thread. Without a catalogue the
// job is skipped but answered is still called, so a caller cannot take the call as proof that the
// job ran.
void LibraryWindow::command(std::function<void(library::Catalogue&)> job, std::function<void()> answered)
{
    // Raised and lowered on the window's thread only, which is why the lowering sits inside the
    // queued answer. idle() relies on the two staying paired.
    ++pendingCommands_;
    commands_->post([this, job = std::move(job), answered = std::move(answered)](std::unique_ptr<library::Catalogue>& catalogue) {
        if (catalogue)
            job(*catalogue);
        QMetaObject::invokeMethod(
            this,
            [this, answered] {
                --pendingCommands_;
                if (answered)
                    answered();
            },
            Qt::QueuedConnection);
    });
}

// ------------------------------------------------------------ selection and details

std::vector<std::int64_t> LibraryWindow::selectedIds() const
{
    // The chosen rows, or the current one when none is chosen, so that a command has a demo to act
    // on after the selection was emptied. The list is empty only when there is no current row
    // either.
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        ids.push_back(model_.shownRow(index.row()).id);
    if (ids.empty())
        if (const std::optional<DemoRow> row = currentRow())
            ids.push_back(row->id);
    return ids;
}

std::vector<DemoRow> LibraryWindow::selectedRows() const
{
    std::vector<DemoRow> rows;
    // Can be shorter than the list of ids: one the model does not hold is passed over. The rows
    // are copies, so changing them does not change the table.
    for (const std::int64_t id : selectedIds())
        if (std::optional<DemoRow> row = model_.rowWithId(id))
            rows.push_back(std::move(*row));
    return rows;
}

std::optional<DemoRow> LibraryWindow::currentRow() const
{
    const QModelIndex current = table_->currentIndex();
    // The bound is checked as well as the index, because shownRow() must not be asked for a
    // position past the rows shown. With no row shown the result is empty.
    if (!current.isValid() || current.row() >= model_.shownCount())
        return std::nullopt;
    return model_.shownRow(current.row());
}

void LibraryWindow::chooseOnly(std::int64_t id)
{
    const int position = model_.shownPosition(id);
    // A negative position means that the filter hides the demo or the model lacks it. Clearing
    // drops the current row too, which empties the details pane through currentRowChanged.
    if (position < 0) {
        table_->selectionModel()->clear();
        return;
    }
    table_->selectionModel()->setCurrentIndex(model_.index(position, static_cast<int>(library::Column::Name)),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool LibraryWindow::idle() const
{
    // A running sync does not count: this covers the posted commands, the requests for copies and
    // the writes under way.
    return pendingCommands_ == 0 && !writes_->running();
}

bool LibraryWindow::unsaved() const
{
    return writes_->unsaved();
}

void LibraryWindow::showCounts()
{
    count_->setText(QStringLiteral("%1 / %2 démos").arg(model_.shownCount()).arg(model_.totalCount()));
    table_->setEmptyText(emptyTableText());
    // During a sync the status bar keeps the sync's own text. The count beside the filter and the
    // sentence in the empty table are updated all the same.
    if (syncing_)
        return;
    // A term that is not understood says why, in place of the counts.
    if (const QString problem = model_.filterProblem(); !problem.isEmpty())
        status_->setText(problem);
    else
        status_->setText(QStringLiteral("%1 démos, %2 jouables, %3")
                             .arg(model_.totalCount())
                             .arg(model_.playableCount())
                             .arg(shown(library::readableSize(model_.totalSize()))));
}

// Why the table shows no row, said in its middle.
QString LibraryWindow::emptyTableText() const
{
    if (!loaded_ || model_.shownCount() > 0)
        return {};
    // Looked at before the filter: with no demo at all, neither the boxes nor the typed words are
    // the reason the table is empty.
    if (model_.totalCount() == 0)
        return syncing_ ? QStringLiteral("Recherche des démos dans les dossiers de la bibliothèque…")
                        : QStringLiteral("Aucune démo dans les dossiers de la bibliothèque.\n"
                                         "Ajoutez un dossier avec Bibliothèque › Dossiers…");
    const bool playable = playableOnly_->isChecked();
    const bool favourites = favouritesOnly_->isChecked();
    const QString typed = filter_->text().trimmed();
    if (typed.isEmpty())
        return playable && favourites ? QStringLiteral("Aucune démo favorite n'est jouable.")
            : playable                ? QStringLiteral("Aucune démo n'est jouable.")
                                      : QStringLiteral("Aucune démo n'est dans les favoris.");
    const QString sentence = QStringLiteral("Aucune démo ne correspond à « %1 »").arg(typed);
    if (!playable && !favourites)
        return sentence;
    // With "valley" typed and only Favoris ticked, this gives "Aucune démo ne correspond à «
    // valley »" and below it "(parmi les favoris)". arg() applies to the second part alone, so a
    // "%1" typed by the player in the first is left as it is.
    return sentence + QStringLiteral("\n(%1)").arg(playable && favourites ? QStringLiteral("parmi les favoris jouables")
                                                   : playable ? QStringLiteral("parmi les démos jouables")
                                                              : QStringLiteral("parmi les favoris"));
}

void LibraryWindow::showDetails()
{
    const std::optional<DemoRow> row = currentRow();
    // The pointer leads to a local copy and is good for this call only; null stands for no demo
    // chosen.
    details_->showRow(row ? &*row : nullptr);
    if (row)
        askCopies(row->id);
    showDetailsUnsaved();
}

// What was read from the demo's file changed: shown, and its copies asked for again.
void LibraryWindow::showFacts(const DemoRow& row)
{
    if (details_->showFacts(row))
        askCopies(row.id);
}

void LibraryWindow::askCopies(std::int64_t id)
{
    ++pendingCommands_;
    // The id goes back with the copies because the player may have moved to another demo by the
    // time they arrive. Without a catalogue an empty list is still sent, so that pendingCommands_
    // comes down again.
    commands_->post([this, id](std::unique_ptr<library::Catalogue>& catalogue) {
        std::vector<DemoRow> copies = catalogue ? catalogue->duplicatesOf(id) : std::vector<DemoRow>{};
        QMetaObject::invokeMethod(
            this,
            [this, id, copies = std::move(copies)] {
                --pendingCommands_;
                details_->showCopies(id, copies);
            },
            Qt::QueuedConnection);
    });
}

// A copy double-clicked in the details pane becomes the demo chosen; a
// filter that hides it is cleared, and the status bar says so.
void LibraryWindow::goToCopy(std::int64_t id)
{
    if (!model_.rowWithId(id))
        return;
    if (model_.shownPosition(id) < 0) {
        // Kept before the field is cleared, for the sentence below. The status text is set after
        // the filter is gone because showCounts(), run when the model's content changes, writes to
        // the same label.
        const QString typed = filter_->text();
        filter_->clear();
        playableOnly_->setChecked(false);
        favouritesOnly_->setChecked(false);
        status_->setText(typed.isEmpty() ? QStringLiteral("Cases décochées pour montrer la copie choisie.")
                                         : QStringLiteral("Filtre « %1 » effacé pour montrer la copie choisie.").arg(typed));
    }
    chooseOnly(id);
    table_->scrollTo(table_->currentIndex());
    table_->setFocus(Qt::OtherFocusReason);
}

// The changes not written yet: marked in the table, the details pane and
// the status bar, with the catalogue's reason.
void LibraryWindow::showUnsaved()
{
    model_.setUnsaved(writes_->unsavedIds(), writes_->reason());
    unsavedMark_->setVisible(writes_->unsaved());
    unsavedMark_->setToolTip(QStringLiteral("%1\nNouvel essai toutes les %2 secondes.")
                                 .arg(LibraryModel::unsavedText(writes_->reason()))
                                 .arg(CatalogueWrites::kRetrySeconds));
    showDetailsUnsaved();
}

void LibraryWindow::showDetailsUnsaved()
{
    const std::int64_t id = details_->rowId();
    details_->showUnsaved(model_.isUnsaved(id) ? LibraryModel::unsavedText(model_.unsavedReason()) : QString());
}

// The tags and the note typed in the details pane go to their demo.
void LibraryWindow::commitDetails()
{
    // The demo is looked up by the pane's id and not by the table's current row, which may already
    // be the next one. If the model no longer holds it, the typed text has no demo to go to and is
    // left.
    const std::optional<DemoRow> shownRow = model_.rowWithId(details_->rowId());
    if (!shownRow)
        return;
    const DemoRow& row = *shownRow;
    // Tags and note are both read before the first write. That write updates the model, whose
    // signal can refresh the pane, so the note must already be in hand. The comparison uses the
    // copy of the row taken above, and text that was not changed causes no write.
    const std::vector<std::string> tags = details_->tags();
    const std::string note = details_->note();
    const std::vector<std::int64_t> ids = {row.id};
    if (tags != row.tags)
        write(ids, [ids, tags](library::Catalogue& catalogue) { return catalogue.setTags(ids, tags); },
              [tags](DemoRow& changed) { changed.tags = tags; });
    if (note != row.note)
        write(ids, [ids, note](library::Catalogue& catalogue) { return catalogue.setNote(ids, note); },
              [note](DemoRow& changed) { changed.note = note; });
}

// Changes copies of the rows and gives them to the model in a single update. Rows hidden by the
// filter are changed too, since they are found by id; ids the model lacks are passed over.
void LibraryWindow::changeRows(const std::vector<std::int64_t>& ids, const std::function<void(DemoRow&)>& change)
{
    std::vector<DemoRow> rows;
    for (const std::int64_t id : ids) {
        if (std::optional<DemoRow> row = model_.rowWithId(id)) {
            rows.push_back(std::move(*row));
            change(rows.back());
        }
    }
    model_.updateRows(rows);
}

void LibraryWindow::write(const std::vector<std::int64_t>& ids, std::function<bool(library::Catalogue&)> run,
                          const std::function<void(DemoRow&)>& change, std::function<void()> written)
{
    // The player sees the change before the catalogue has it. The same function also goes to
    // writes_ with the write, so it has to give the same result when run again: it sets a value,
    // as commitDetails() does with the tags, and does not flip one.
    changeRows(ids, change);
    writes_->add({ids, std::move(run), change, std::move(written), {}});
}

// For a command that changes no row by itself: ids and change are left empty, and a failure is
// told in a message of its own, the caller's sentence with the reason under it. Both texts go into
// one arg() call, so a "%2" inside the first is not replaced.
void LibraryWindow::catalogueCommand(std::function<bool(library::Catalogue&)> run, std::function<void()> written,
                                     const QString& failure)
{
    writes_->add({{}, std::move(run), {}, std::move(written),
                  [this, failure](const QString& reason) { message(QStringLiteral("%1\n%2").arg(failure, reason)); }});
}

void LibraryWindow::reloadRows(library::RowStore rows)
{
    // Rows read from the catalogue lack the changes still waiting to be written. They are put in
    // before the model takes the rows, or the table would show the old values for demos the player
    // has just changed.
    writes_->applyWaiting(rows);
    model_.setRows(std::move(rows));
}

// A right click on a row: the commands act on the rows chosen when it is one
// of them, else on it alone.
void LibraryWindow::showRowMenu(const QPoint& position)
{
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid())
        return;
    QItemSelectionModel* selection = table_->selectionModel();
    // NoUpdate moves the current row and leaves the rows chosen as they are, so a right click
    // inside a selection of five keeps all five. Moving the current row also commits the details
    // pane, through currentRowChanged.
    selection->setCurrentIndex(index, selection->isRowSelected(index.row())
                                          ? QItemSelectionModel::NoUpdate
                                          : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The position is in the coordinates of the table's viewport, below the header, so it is the
    // viewport that maps it to the screen.
    rowMenu_->exec(table_->viewport()->mapToGlobal(position));
}

bool LibraryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // F2 stays with a text field rather than renaming the demo, as Suppr
    // does (the text fields keep it themselves).
    if (event->type() == QEvent::ShortcutOverride
        && (watched == filter_ || watched == details_->tagsBox() || watched == details_->noteBox())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F2) {
            // Accepting this event tells Qt that the field wants the key: it then arrives as an
            // ordinary key press and the shortcut does not run. Only F2 alone is held back; with a
            // modifier it goes its normal way.
            event->accept();
            return true;
        }
    }
    if (watched == filter_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && model_.shownCount() > 0) {
        // Down leaves the filter for the table, on its first row.
        table_->setFocus(Qt::TabFocusReason);
        // A row that is already current stays so, and the player comes back to the demo left
        // before. With no row shown the key is not taken at all and stays with the filter box.
        if (!table_->currentIndex().isValid())
            table_->setCurrentIndex(model_.index(0, static_cast<int>(library::Column::Name)));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------ commands

void LibraryWindow::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(logic::settings::kApplicationTitle), text, QMessageBox::Ok, this);
    // Returns once the player has closed the box. Queued calls from the other threads are still
    // handled meanwhile, so rows and flags may have changed when the caller goes on.
    box.exec();
}

bool LibraryWindow::question(const QString& text)
{
    // No is the default button and also what Escape gives, so a question dismissed in haste leaves
    // things as they are.
    return QMessageBox::question(this, QString::fromUtf8(logic::settings::kApplicationTitle), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
