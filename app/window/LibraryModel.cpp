/*
 * Holds every demo in rows_, kept sorted, and answers the table through shown_, the places in
 * rows_ of the rows that pass the filter and the toggles. New rows, a new filter, a toggle or a
 * sort end in setRows() or relayout(), which rebuild indexOfId_ and shown_ together, as both hold
 * places that are wrong once rows move. When rows change, recountCopies() runs before that
 * rebuild, because the filter needs the copies to judge a row. data() then reads through these
 * lists and changes nothing.
 */
#include "LibraryModel.h"
#include "RowText.h"

#include "DemoScanner.h"
#include "SystemText.h"

#include <platform/Platform.h>

#include <QColor>
#include <QDateTime>
#include <QFont>

#include <algorithm>

using library::Column;
using library::DemoRow;
using library::DemoState;

namespace {

// This rests on Note being the last value of Column: one added after it would not be counted, and
// sort() would refuse it.
constexpr int kColumns = static_cast<int>(Column::Note) + 1;

QString qs(std::string_view text)
{
    return systemtext::forDisplay(text);
}

} // namespace

LibraryModel::LibraryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// A model reset makes views drop their selection and current row, which relayout() avoids, so this
// is for replacing the whole content. The unsaved marks go by id and are not cleared: a row that
// comes back with the same id keeps its mark.
void LibraryModel::setRows(library::RowStore rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    recountCopies();
    // The order of steps matters: sorting moves the rows, so the index and shown_, which hold
    // places, are made after it.
    library::sortRows(rows_, sortColumn_, ascending_);
    reindex();
    shown_.clear();
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (passes(rows_.view(i)))
            shown_.push_back(i);
    endResetModel();
    emit contentChanged();
    emit textsChanged();
}

void LibraryModel::updateRows(const std::vector<DemoRow>& rows)
{
    if (rows.empty())
        return;
    // The changed rows go in place; new ones at the end until the sort.
    for (const DemoRow& row : rows) {
        // The loop leaves the index alone: set() moves no row, and rows added at the end get their
        // entry in relayout(). A new id is therefore expected once per call, as a second one would
        // be added as another row.
        const auto found = indexOfId_.find(row.id);
        if (found != indexOfId_.end())
            rows_.set(found->second, row);
        else
            rows_.push_back(row);
    }
    // Keeping the order is cheaper, but any changed value may move a row.
    recountCopies();
    relayout(true);
    emit textsChanged();
}

void LibraryModel::updateSyncedRows(std::vector<DemoRow> rows)
{
    for (DemoRow& row : rows) {
        if (const auto known = indexOfId_.find(row.id); known != indexOfId_.end()) {
            // The view points into rows_ and holds only until they change, so its texts are copied
            // into the row here, before updateRows() writes. If the sync read an empty note and
            // the table holds "gg", the row goes on with "gg". An id not known yet keeps what the
            // sync read.
            const library::RowView kept = rows_.view(known->second);
            row.favourite = kept.favourite;
            row.tags.assign(kept.tags.begin(), kept.tags.end());
            row.note = kept.note;
        }
    }
    updateRows(rows);
}

void LibraryModel::forgetRows(const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return;
    // Rows are marked first and erased in one go, so no place moves while the index is in use. An
    // id given twice marks the same place, and an unknown one is skipped.
    std::vector<bool> gone(rows_.size(), false);
    for (const std::int64_t id : ids) {
        const auto found = indexOfId_.find(id);
        if (found != indexOfId_.end())
            gone[found->second] = true;
    }
    rows_.erase(gone);
    recountCopies();
    relayout(false);
    emit textsChanged();
}

void LibraryModel::setUnsaved(const std::vector<std::int64_t>& ids, const QString& reason)
{
    // Compared as sets, so the order of the ids and any repeats do not count as a change.
    std::unordered_set<std::int64_t> unsaved(ids.begin(), ids.end());
    if (unsaved == unsaved_ && reason == unsavedReason_)
        return;
    unsaved_ = std::move(unsaved);
    unsavedReason_ = reason;
    // The whole table is announced, since rows that lost their mark change as well as those that
    // gained one. With no row shown there is no valid last index to give.
    if (shownCount() > 0)
        emit dataChanged(index(0, 0), index(shownCount() - 1, kColumns - 1), {Qt::ToolTipRole, Qt::FontRole});
}

QString LibraryModel::unsavedText(const QString& reason)
{
    return QStringLiteral("Non enregistré dans la bibliothèque : %1").arg(reason);
}

// No signal is needed: the tool tip reads the version when it is next asked for, and the rows'
// states come with the rows, not from here.
void LibraryModel::setInstalledVersion(const std::string& version)
{
    installedVersion_ = version;
}

void LibraryModel::setFilterText(const QString& text)
{
    // A new Filter knows no copies, so it is given the current set before relayout() asks it about
    // each row.
    filter_ = library::Filter(systemtext::toSystem(text));
    filter_.setCopies(copies_);
    relayout(false);
}

QString LibraryModel::filterProblem() const
{
    return qs(filter_.problem());
}

void LibraryModel::setRoots(std::vector<library::Root> roots)
{
    // A sync gives the roots again at its end, most often as they were.
    const auto same = [](const library::Root& a, const library::Root& b) {
        return a.path == b.path && a.online == b.online && a.isDefault == b.isDefault;
    };
    // This form of std::equal also compares the lengths. The order counts too: the same roots
    // listed otherwise are taken as a change.
    if (std::equal(roots.begin(), roots.end(), roots_.begin(), roots_.end(), same))
        return;
    roots_ = std::move(roots);
    // Only the folder column is drawn from the roots, and passes() does not look at them, so
    // nothing is filtered again.
    if (shownCount() > 0)
        emit dataChanged(index(0, int(Column::Folder)), index(shownCount() - 1, int(Column::Folder)), {Qt::DisplayRole});
    emit textsChanged();
}

void LibraryModel::recountCopies()
{
    // A demo has a copy when another present row has its fingerprint.
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows_.size());
    auto copies = std::make_shared<library::TextSet>();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::string_view fingerprint = rows_.fingerprint(i);
        // insert() says false for a fingerprint met before, and only then is it a copy: a, b, a, a
        // gives just a. Rows without a fingerprint and absent ones are skipped before insert(), so
        // they never make another row a copy.
        if (!fingerprint.empty() && rows_.state(i) != DemoState::Absent && !seen.insert(fingerprint).second)
            copies->emplace(fingerprint);
    }
    copies_ = std::move(copies);
    filter_.setCopies(copies_);
}

void LibraryModel::setPlayableOnly(bool on)
{
    if (playableOnly_ == on)
        return;
    playableOnly_ = on;
    relayout(false);
}

void LibraryModel::setFavouritesOnly(bool on)
{
    if (favouritesOnly_ == on)
        return;
    favouritesOnly_ = on;
    relayout(false);
}

void LibraryModel::sort(int column, Qt::SortOrder order)
{
    // Qt passes -1 for no sort column. rows_ has no other order to go back to, so the last sort
    // stays.
    if (column < 0 || column >= kColumns)
        return;
    sortColumn_ = static_cast<Column>(column);
    ascending_ = order == Qt::AscendingOrder;
    relayout(true);
}

// The toggles are tested before the filter because they only look at one field. "Playable only"
// wants that exact state, so offline demos are hidden too.
bool LibraryModel::passes(const library::RowView& row) const
{
    if (playableOnly_ && row.state != DemoState::Playable)
        return false;
    if (favouritesOnly_ && !row.favourite)
        return false;
    return filter_.empty() || filter_.matches(row);
}

void LibraryModel::reindex()
{
    // Mostly the ids already indexed, in new places: their entries are kept,
    // which a sort of 100,000 rows would otherwise free and make again. Any
    // left over belong to rows that have gone.
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        indexOfId_[rows_.id(i)] = i;
    // Every row's id has just been written, so with unique ids equal sizes mean an exact index.
    // With ids 1, 2, 3 indexed and row 2 gone, the loop gives 1 and 3 their places but leaves 2:
    // three entries against two rows, so it is built anew.
    if (indexOfId_.size() != rows_.size()) {
        indexOfId_.clear();
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            indexOfId_[rows_.id(i)] = i;
    }
}

void LibraryModel::relayout(bool resort)
{
    // Only the rows change, in order or in number; the columns never do, and
    // the hint keeps the header from taking its sections (the hidden ones
    // too) by the first row, which a filter may hide.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Asked for after the signal above, because views may make persistent indexes of their own in
    // answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::int64_t> idsBefore;
    idsBefore.reserve(before.size());
    // Row numbers mean nothing after a sort, but an id still finds its demo. 0 stands for no demo
    // and is not found later.
    for (const QModelIndex& index : before)
        idsBefore.push_back(index.isValid() && index.row() < shownCount() ? rows_.id(shown_[index.row()]) : 0);

    if (resort)
        library::sortRows(rows_, sortColumn_, ascending_);
    reindex();
    shown_.clear();
    // The reverse of shown_: with three rows of which the middle one is hidden, shown_ is 0, 2 and
    // this is 0, -1, 1.
    std::vector<int> positionOf(rows_.size(), -1);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (passes(rows_.view(i))) {
            positionOf[i] = static_cast<int>(shown_.size());
            shown_.push_back(i);
        }
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // From id to place in rows_, then to the row shown: a demo now at place 5 with
        // positionOf[5] at 3 gets row 3, in its old column. A demo that is gone or hidden gets an
        // invalid index, so it leaves the selection.
        const auto found = indexOfId_.find(idsBefore[i]);
        const int position = found == indexOfId_.end() ? -1 : positionOf[found->second];
        after << (position < 0 ? QModelIndex() : index(position, before[i].column()));
    }
    // Both lists run in the same order, one entry for one, and the change must be made before
    // layoutChanged tells the views to use it.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit contentChanged();
}

DemoRow LibraryModel::shownRow(int row) const
{
    return shownView(row).row();
}

library::RowView LibraryModel::shownView(int row) const
{
    return rows_.view(shown_.at(row));
}

int LibraryModel::shownPosition(std::int64_t id) const
{
    const auto found = indexOfId_.find(id);
    if (found == indexOfId_.end())
        return -1;
    // shown_ is filled by walking rows_ from the start, so it is ascending and can be searched by
    // halves. With 0, 3, 7 shown, place 3 gives 1, while place 4 stops at 7, which differs, and
    // gives -1.
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), found->second);
    return at != shown_.end() && *at == found->second ? static_cast<int>(at - shown_.begin()) : -1;
}

std::optional<DemoRow> LibraryModel::rowWithId(std::int64_t id) const
{
    const auto found = indexOfId_.find(id);
    if (found == indexOfId_.end())
        return std::nullopt;
    return rows_[found->second];
}

// Full copies in the table's order, which stay valid when the rows change; the export hands them
// to another thread.
std::vector<DemoRow> LibraryModel::shownRows() const
{
    std::vector<DemoRow> rows;
    rows.reserve(shown_.size());
    for (const int i : shown_)
        rows.push_back(rows_[i]);
    return rows;
}

int LibraryModel::playableCount() const
{
    int playable = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        playable += rows_.state(i) == DemoState::Playable ? 1 : 0;
    return playable;
}

std::uint64_t LibraryModel::totalSize() const
{
    // Counts hidden rows as well as shown ones. Absent demos take no space any more, but offline
    // ones still count.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_.state(i) != DemoState::Absent)
            total += rows_.fileSize(i);
    return total;
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children; Qt asks that a valid parent gives 0.
    return parent.isValid() ? 0 : shownCount();
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString LibraryModel::stateText(DemoState state)
{
    return QString::fromUtf8(library::stateName(state));
}

QString LibraryModel::stateToolTip(const library::RowView& row) const
{
    const QString installed = installedVersion_.empty() ? QStringLiteral("inconnue") : qs(installedVersion_);
    switch (row.state) {
    case DemoState::Playable:
        return QStringLiteral("Enregistrée avec la version du jeu installé (%1)").arg(installed);
    case DemoState::OtherVersion:
        return QStringLiteral("Enregistrée avec la version %1 ; le jeu installé est en version %2")
            .arg(qs(row.version), installed);
    case DemoState::NoVersion:
        return QStringLiteral("Aucune version du jeu n'a été trouvée dans cette démo");
    case DemoState::Unreadable:
        return QStringLiteral("Illisible : %1").arg(qs(row.reason));
    case DemoState::Offline:
        return QStringLiteral("Le dossier %1 est hors ligne (disque débranché ou partage absent)").arg(qs(row.root));
    case DemoState::Absent:
        return QStringLiteral("Le fichier n'est plus à cet endroit");
    }
    return {};
}

QString LibraryModel::dateText(std::int64_t secondsSinceEpoch)
{
    // fromSecsSinceEpoch() gives local time, so the same demo reads differently in another time
    // zone.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString LibraryModel::text(const library::RowView& row, Column column) const
{
    switch (column) {
    case Column::Favourite: return row.favourite ? QStringLiteral("★") : QString();
    case Column::Date: return dateText(row.modified);
    case Column::State: return stateText(row.state);
    default: return qs(systemText(row, column));
    }
}

std::string LibraryModel::systemText(const library::RowView& row, Column column) const
{
    switch (column) {
    case Column::Name: return std::string(row.name);
    case Column::Folder: return library::folderInRoot(row, roots_);
    case Column::Version: return std::string(row.version);
    case Column::Mod: return logic::modName(std::string(row.mod));
    case Column::Maps: return library::mapList(row.maps);
    case Column::Size: return library::readableSize(row.size);
    case Column::Tags: {
        std::string tags;
        // The separator goes before each tag once there is text: "a" and "b" give "a, b".
        for (const std::string& tag : row.tags)
            tags.append(tags.empty() ? "" : ", ").append(tag);
        return tags;
    }
    // Only the first line fits a cell: "gg\nwp" shows "gg". Without a line end find() gives npos
    // and substr() takes the whole note.
    case Column::Note: return std::string(row.note.substr(0, row.note.find('\n')));
    default: return {};
    }
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shownCount())
        return {};
    const library::RowView row = shownView(index.row());
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return text(row, column);
    case Qt::ToolTipRole: {
        // What a column too narrow for its text cuts, whole; the note, whose
        // column is hidden at first, with the name.
        QString tip;
        if (column == Column::State)
            tip = stateToolTip(row);
        else if (column == Column::Folder || (column == Column::Name && row.note.empty()))
            tip = qs(row.path);
        else if (column == Column::Name)
            tip = QStringLiteral("%1\n\nNote : %2").arg(qs(row.path), qs(row.note));
        else if (column == Column::Maps || column == Column::Tags)
            tip = text(row, column);
        else if (column == Column::Note)
            tip = qs(row.note);
        // The unsaved reason goes below the column's own tip or stands alone, so columns without a
        // tip, such as the date, show it too.
        if (isUnsaved(row.id))
            tip = tip.isEmpty() ? unsavedText(unsavedReason_) : tip + QLatin1Char('\n') + unsavedText(unsavedReason_);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::FontRole:
        if (isUnsaved(row.id)) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        // What cannot be played is told apart at a glance.
        if (row.state != DemoState::Playable)
            return QColor(Qt::gray);
        return {};
    case Qt::TextAlignmentRole:
        if (column == Column::Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == Column::Favourite)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Everything but the column titles is left to Qt, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles follow the order of Column, whose value is the section. One too many does not
    // compile, but one too few would leave a null entry unnoticed.
    static const char* const titles[kColumns] = {"★",    "Nom",    "Dossier", "Version", "Mod",   "Maps",
                                                 "Taille", "Date", "État",    "Étiquettes", "Note"};
    return section >= 0 && section < kColumns ? QString::fromUtf8(titles[section]) : QVariant();
}
