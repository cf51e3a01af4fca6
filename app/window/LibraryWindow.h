// The library window ("Bibliothèque"): every demo of the catalogue in one
// sortable, filterable table, a details pane, and the commands on the
// selected demos. The catalogue is reached only through two threads of its
// own (one for the player's commands, one for the sync), so the window never
// waits on the database or a file. What the player sets goes to the
// catalogue in order through CatalogueWrites; until it is written it stays
// shown, marked "non enregistré".
//
// The layout, the wiring, the state and the catalogue's threads are in
// LibraryWindow.cpp, the commands on the chosen rows in LibraryRowCommands.cpp
// ("Extraire vers…", for demos inside archives, in LibraryArchiveCommands.cpp),
// those on the whole catalogue (folders, purge, data import and export) in
// LibraryCatalogueCommands.cpp. The table's columns (LibraryTable), the
// details pane (LibraryDetails), the saved searches (SavedSearches) and the
// folders' dialog (RootsDialog) are widgets of their own.
#pragma once

#include "Catalogue.h"
#include "LibraryDetails.h"
#include "LibraryModel.h"
#include "LibraryTable.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CatalogueThread;
class CatalogueWrites;
class SavedSearchesButton;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

struct LibrarySetup {
    library::OpenOptions catalogue;
    // The INI file whose "Bibliotheque" section keeps the window's place,
    // column widths and sort.
    std::string iniFile;
    // The main window's launch of a demo, with all its checks (a demo inside
    // an archive is written out of it); true when the game was started on it
    // (LibraryWindow::launchEnded follows).
    std::function<bool(const library::DemoRow& row)> play;
    // A line for the main window's Console.
    std::function<void(const std::string& line)> log;
};

class LibraryWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kIniSection = "Bibliotheque";
    enum class ExportFormat { CsvSemicolon, CsvComma, Json };

    explicit LibraryWindow(LibrarySetup setup, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    LibraryModel& model() { return model_; }
    LibraryTable* table() const { return table_; }
    QLineEdit* filterBox() const { return filter_; }
    SavedSearchesButton* savedSearches() const { return searches_; }
    QCheckBox* playableOnlyBox() const { return playableOnly_; }
    QCheckBox* favouritesOnlyBox() const { return favouritesOnly_; }
    QLabel* countLabel() const { return count_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* launchLabel() const { return launch_; }
    LibraryDetails* details() const { return details_; }
    QLineEdit* tagsBox() const { return details_->tagsBox(); }
    QPlainTextEdit* noteBox() const { return details_->noteBox(); }
    QListWidget* duplicatesList() const { return details_->copiesList(); }
    // "non enregistré", in the status bar and in the details pane.
    QLabel* unsavedMark() const { return unsavedMark_; }
    QLabel* detailsUnsavedMark() const { return details_->unsavedMark(); }
    QAction* action(const QString& objectName) const;

    // Whether the rows of the catalogue have arrived, and a sync is running.
    bool loaded() const { return loaded_; }
    bool syncing() const { return syncing_; }
    // Whether the commands posted so far have all been answered (a write
    // that failed waits for its next try meanwhile).
    bool idle() const;
    // Whether a change failed to be written and waits to be tried again.
    bool unsaved() const;

    // The commands, as the menus run them once their questions are answered.
    void playCurrent();
    // The main window's launch has ended (the player's files are back).
    void launchEnded();
    void renameCurrent(const QString& newName);
    void trashSelected();
    void setFavouriteOfSelection(bool favourite);
    // The tags every selected demo holds become these; the tags only some of
    // them hold stay as they are.
    void setTagsOfSelection(const QStringList& tags);
    void addTagsToSelection(const QString& tags);
    void removeTagFromSelection(const QString& tag);
    void setNoteOfSelection(const QString& note);
    void addRoot(const QString& folder);
    void removeRoot(const QString& folder);
    void purgeAbsent();
    void exportShownRows(const QString& file, ExportFormat format);
    void exportRows(const std::vector<library::DemoRow>& rows, const QString& file, ExportFormat format);
    // The chosen demos that lie inside archives, written into `folder`.
    void extractSelected(const QString& folder);
    void exportData(const QString& file);
    void importData(const QString& file);
    void startSync();
    void cancelSync();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildActions();
    void buildWidgets();
    void restoreState();
    void saveState();
    void open();
    CatalogueThread& syncer();
    library::OpenOptions openOptions();

    // Copies: a row of the model moves or goes at its next sort or refresh.
    std::vector<std::int64_t> selectedIds() const;
    std::vector<library::DemoRow> selectedRows() const;
    std::optional<library::DemoRow> currentRow() const;
    // Makes the row of that id current and alone selected (none: no row).
    void chooseOnly(std::int64_t id);
    void showDetails();
    void showFacts(const library::DemoRow& row);
    // The copies of the demo shown in the details pane, asked of the catalogue.
    void askCopies(std::int64_t id);
    void goToCopy(std::int64_t id);
    void showCounts();
    QString emptyTableText() const;
    void showUnsaved();
    void showDetailsUnsaved();
    void commitDetails();
    // Runs a job on the commands' connection, counted until it answers.
    void command(std::function<void(library::Catalogue&)> job, std::function<void()> answered = {});
    void changeRows(const std::vector<std::int64_t>& ids, const std::function<void(library::DemoRow&)>& change);
    // A change of the player's: shown in the table at once, and written in
    // turn, kept until it is.
    void write(const std::vector<std::int64_t>& ids, std::function<bool(library::Catalogue&)> run,
               const std::function<void(library::DemoRow&)>& change, std::function<void()> written = {});
    // A command on the whole catalogue, tried once at its turn; a failure
    // shows `failure` with the catalogue's reason.
    void catalogueCommand(std::function<bool(library::Catalogue&)> run, std::function<void()> written, const QString& failure);
    // The rows read afresh, with the changes still waiting shown on them.
    void reloadRows(library::RowStore rows);
    void renameRow(std::int64_t id, const QString& newName);
    // The demos trashed or deleted: the catalogue keeps a row absent when it
    // holds player data, which the table then shows.
    void filesDeleted(const std::vector<std::int64_t>& ids);
    void askRename();
    void askTags();
    void askAddTags();
    void askRemoveTag();
    void askNote();
    void askExport(const std::vector<library::DemoRow>& rows, const QString& title);
    void askExtract();
    // Whether the row is a demo inside an archive, which a rename refuses:
    // then said with why.
    bool renameRefused(const library::DemoRow& row);
    void askExportData();
    void askImportData();
    void askPurgeAbsent();
    void askRemoveRoot(const QString& path);
    void showRoots();
    void deleteForGood(const std::vector<library::DemoRow>& rows);
    void showRowMenu(const QPoint& position);
    void message(const QString& text);
    bool question(const QString& text);

    LibrarySetup setup_;
    LibraryModel model_;
    std::unique_ptr<CatalogueThread> commands_;
    std::unique_ptr<CatalogueThread> syncThread_;
    CatalogueWrites* writes_ = nullptr;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> closing_{false};
    bool inMemory_ = false;
    bool loaded_ = false;
    bool syncing_ = false;
    bool syncAgain_ = false;
    // No place saved in the INI file: the window is placed when it first shows.
    bool placeWhenShown_ = true;
    int pendingCommands_ = 0;

    LibraryTable* table_ = nullptr;
    QLineEdit* filter_ = nullptr;
    SavedSearchesButton* searches_ = nullptr;
    QCheckBox* playableOnly_ = nullptr;
    QCheckBox* favouritesOnly_ = nullptr;
    QLabel* count_ = nullptr;
    QMenu* rowMenu_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* unsavedMark_ = nullptr;
    // What the game plays, started from here: while it plays, and once it has ended.
    QLabel* launch_ = nullptr;
    QString playing_;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    LibraryDetails* details_ = nullptr;
};
