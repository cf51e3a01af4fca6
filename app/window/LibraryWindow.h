// The library window ("Bibliothèque"): every demo of the catalogue in one
// sortable, filterable table, a details pane, and the commands on the
// selected demos. The catalogue is reached only through two threads of its
// own (one for the player's commands, one for the sync), so the window never
// waits on the database or a file.
#pragma once

#include "Catalogue.h"
#include "LibraryModel.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CatalogueThread;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

struct LibrarySetup {
    library::OpenOptions catalogue;
    // The INI file whose "Bibliotheque" section keeps the window's place,
    // column widths and sort.
    std::string iniFile;
    // The main window's launch of a demo, with all its checks.
    std::function<void(const QString& path)> play;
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
    QTableView* table() const { return table_; }
    QLineEdit* filterBox() const { return filter_; }
    QCheckBox* playableOnlyBox() const { return playableOnly_; }
    QCheckBox* favouritesOnlyBox() const { return favouritesOnly_; }
    QLabel* countLabel() const { return count_; }
    QLabel* statusLabel() const { return status_; }
    QLineEdit* tagsBox() const { return tags_; }
    QPlainTextEdit* noteBox() const { return note_; }
    QListWidget* duplicatesList() const { return duplicates_; }
    QAction* action(const QString& objectName) const;

    // Whether the rows of the catalogue have arrived, and a sync is running.
    bool loaded() const { return loaded_; }
    bool syncing() const { return syncing_; }
    // Whether the commands posted so far have all been carried out.
    bool idle() const { return pendingCommands_ == 0; }

    // The commands, as the menus run them once their questions are answered.
    void playCurrent();
    void renameCurrent(const QString& newName);
    void trashSelected();
    void setFavouriteOfSelection(bool favourite);
    void setTagsOfSelection(const QStringList& tags);
    void setNoteOfSelection(const QString& note);
    void addRoot(const QString& folder);
    void removeRoot(const QString& folder);
    void exportShownRows(const QString& file, ExportFormat format);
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

    std::vector<std::int64_t> selectedIds() const;
    const library::DemoRow* currentRow() const;
    void showDetails();
    void showFacts(const library::DemoRow& row);
    void showCounts();
    void commitDetails();
    // Runs a job on the commands' connection, counted until it answers.
    void command(std::function<void(library::Catalogue&)> job, std::function<void()> answered = {});
    void changeRows(const std::vector<std::int64_t>& ids, const std::function<void(library::DemoRow&)>& change);
    void askRename();
    void askTags();
    void askNote();
    void askExport();
    void showRoots();
    void deleteForGood(const std::vector<library::DemoRow>& rows);
    void message(const QString& text);
    bool question(const QString& text);

    LibrarySetup setup_;
    LibraryModel model_;
    std::unique_ptr<CatalogueThread> commands_;
    std::unique_ptr<CatalogueThread> syncThread_;
    std::atomic<bool> cancel_{false};
    bool inMemory_ = false;
    bool loaded_ = false;
    bool syncing_ = false;
    bool syncAgain_ = false;
    // No place saved in the INI file: the window is placed when it first shows.
    bool placeWhenShown_ = true;
    int pendingCommands_ = 0;
    std::int64_t detailsId_ = 0;
    std::vector<library::Root> roots_;

    QTableView* table_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QCheckBox* playableOnly_ = nullptr;
    QCheckBox* favouritesOnly_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* fields_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QListWidget* duplicates_ = nullptr;
};
