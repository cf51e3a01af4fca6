// The library's table: every row of the catalogue, sorted by one column, and
// the rows shown through the filter and the two toggles. Sorting and
// filtering use the catalogue's own sortRows and Filter, so the table and a
// query of the catalogue agree on what a term means.
#pragma once

#include "Catalogue.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LibraryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LibraryModel(QObject* parent = nullptr);

    // The rows of a freshly opened catalogue, in place of any others.
    void setRows(library::RowStore rows);
    // Rows added or changed, found by id.
    void updateRows(const std::vector<library::DemoRow>& rows);
    // Rows a sync read. A sync never changes the player's data, and the
    // player may have changed it since the sync read the row: a row known
    // already keeps its favourite, tags and note.
    void updateSyncedRows(std::vector<library::DemoRow> rows);
    void forgetRows(const std::vector<std::int64_t>& ids);

    // The rows whose change the catalogue has not written yet, and why: their
    // tool tips say so and their text leans.
    void setUnsaved(const std::vector<std::int64_t>& ids, const QString& reason);
    bool isUnsaved(std::int64_t id) const { return unsaved_.count(id) > 0; }
    const QString& unsavedReason() const { return unsavedReason_; }

    // The installed game's version, which the state's tool tip names.
    void setInstalledVersion(const std::string& version);
    // The library's roots: the folder column names a row's folder below its root.
    void setRoots(std::vector<library::Root> roots);
    const std::vector<library::Root>& roots() const { return roots_; }
    // Why the filter text holds a term that is not understood; "" when none.
    QString filterProblem() const;

    void setFilterText(const QString& text);
    void setPlayableOnly(bool on);
    void setFavouritesOnly(bool on);
    library::Column sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }

    // The row shown at a place of the table: a copy, and a view that holds
    // until the rows change.
    library::DemoRow shownRow(int row) const;
    library::RowView shownView(int row) const;
    // Where the row of that id is shown; -1 when it is not.
    int shownPosition(std::int64_t id) const;
    // The row of that id, shown or not; none when there is none.
    std::optional<library::DemoRow> rowWithId(std::int64_t id) const;
    std::vector<library::DemoRow> shownRows() const;
    // Every row, shown or not, in the sort's order.
    const library::RowStore& rows() const { return rows_; }

    int shownCount() const { return static_cast<int>(shown_.size()); }
    int totalCount() const { return static_cast<int>(rows_.size()); }
    int playableCount() const;
    std::uint64_t totalSize() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // What a cell of the row shows; the date as the table writes it.
    QString text(const library::RowView& row, library::Column column) const;
    // The system text of a cell read from the row's own texts (all columns
    // but the favourite, the date and the state, which give "").
    std::string systemText(const library::RowView& row, library::Column column) const;
    static QString dateText(std::int64_t secondsSinceEpoch);

    // The texts of the state column and of its tool tip.
    static QString unsavedText(const QString& reason);
    static QString stateText(library::DemoState state);
    QString stateToolTip(const library::RowView& row) const;

signals:
    // The rows or the rows shown changed: counts and totals are worth showing again.
    void contentChanged();
    // What a row's cells say may have changed (rows read, changed or gone,
    // the roots that name their folders); not emitted when only the rows
    // shown or their order change.
    void textsChanged();

private:
    // Sorts again (when asked) and filters again, keeping the selection and
    // the current row on the same demos.
    void relayout(bool resort);
    // Points each row's id at its place in rows_.
    void reindex();
    bool passes(const library::RowView& row) const;
    // Counts the copies again after the rows changed.
    void recountCopies();

    library::RowStore rows_;             // kept in the sort's order
    std::vector<int> shown_;             // indices into rows_, in order
    std::unordered_map<std::int64_t, int> indexOfId_;
    std::unordered_set<std::int64_t> unsaved_;
    QString unsavedReason_;
    std::string installedVersion_;
    library::Filter filter_;
    std::vector<library::Root> roots_;
    // The fingerprints of the demos that have a copy, for the filter's doublon:.
    std::shared_ptr<const library::TextSet> copies_;
    bool playableOnly_ = false;
    bool favouritesOnly_ = false;
    library::Column sortColumn_ = library::Column::Name;
    bool ascending_ = true;
};
