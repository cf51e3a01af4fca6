// The rows, the roots and the player's data. Opening the file is in
// CatalogueFile.cpp, the sync in Sync.cpp.
#include "CatalogueImpl.h"
#include "Matching.h"

#include <GamePaths.h>
#include <platform/Platform.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <istream>
#include <map>
#include <ostream>

namespace library {

namespace {

// Puts the newline before an item only once the text holds something, so {"a", "b"} gives "a\nb",
// and an empty list gives "". An item that itself held a newline would come back as two from
// splitText.
std::string joinLines(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text.append(text.empty() ? "" : "\n").append(item);
    return text;
}

// Text made only of blanks gives "". Past that test some character is known to be kept, so the
// second search below cannot fail.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Runs `write` in one transaction; a failure is kept in lastError.
template <typename Write>
bool inTransaction(Catalogue::Impl& impl, Write&& write)
{
    // Cleared first, so that after a success lastError() is "" and not the message of an earlier
    // call.
    impl.lastError.clear();
    try {
        db::Transaction transaction(impl.connection);
        write();
        // Reached only when `write` returned: an error thrown inside it jumps past the commit.
        // Only db::Error is caught here; any other exception goes on to the caller.
        transaction.commit();
        return true;
    } catch (const db::Error& error) {
        impl.lastError = error.what();
        return false;
    }
}

} // namespace

// A separator at the end opens no further item: "a,b," gives two items, while "a,,b" gives three,
// the middle one empty. An empty text gives none, which is how a row without tags is read.
std::vector<std::string> splitText(std::string_view text, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

const char* stateKey(DemoState state)
{
    switch (state) {
    case DemoState::Playable: return "playable";
    case DemoState::OtherVersion: return "other-version";
    case DemoState::NoVersion: return "no-version";
    case DemoState::Unreadable: return "unreadable";
    case DemoState::Offline: return "offline";
    case DemoState::Absent: return "absent";
    }
    // Reached only by a value that is none of the states above.
    return "";
}

// Lends the row's maps to an otherwise empty scan, so that a row and a fresh scan name their maps
// by the same code.
std::string DemoRow::mapNames() const
{
    logic::DemoScan scan;
    scan.maps = maps;
    return scan.mapNames();
}

// Writes the indices with commas, {3, 0, 12} as "3,0,12", in the order given; parseMaps reads that
// form back. No maps gives "".
std::string mapsText(const std::vector<std::size_t>& maps)
{
    std::string text;
    for (const std::size_t map : maps)
        text.append(text.empty() ? "" : ",").append(std::to_string(map));
    return text;
}

// Reads what mapsText writes. An empty text is valid and means no map. On false, `maps` still
// holds the items read before the bad one, so a caller that goes on must clear it, as viewAt does.
bool parseMaps(std::string_view text, std::vector<std::size_t>& maps)
{
    maps.clear();
    if (!text.empty())
        maps.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
    // The items between commas; a comma at the end closes the last one.
    for (std::size_t start = 0; start < text.size();) {
        // Without another comma find() gives npos, the largest value, and the minimum turns it
        // into the end of the text.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        std::size_t map = 0;
        const char* end = item.data() + item.size();
        const auto [stop, error] = std::from_chars(item.data(), end, map);
        // The whole item must be a number: "3x" stops short of the end, an empty item between two
        // commas has no digit, and a number too large for the type gives an error. The last test
        // keeps each index within kMapMarkers, which the maps are indices into.
        if (error != std::errc() || stop != end || item.empty() || map >= logic::kMapMarkers.size())
            return false;
        maps.push_back(map);
        start = comma + 1;
    }
    return true;
}

// Stored one tag to a line, which holds only while no tag contains a newline: cleanTags sees to
// that for the tags a caller gives.
std::string tagsText(const std::vector<std::string>& tags)
{
    return joinLines(tags);
}

// Brings tags to the form in which they are stored and compared: {" duel ", "a\nb", "duel"} gives
// {"duel", "a b"}. The first of equal tags keeps its place, blank ones are dropped, and letter
// case counts.
std::vector<std::string> cleanTags(const std::vector<std::string>& tags)
{
    std::vector<std::string> clean;
    for (const std::string& tag : tags) {
        std::string text = tag;
        // Done before the trim, so that a newline at either end becomes a space and is cut with
        // the others.
        std::replace(text.begin(), text.end(), '\n', ' ');
        text = trimmed(text);
        if (!text.empty() && std::find(clean.begin(), clean.end(), text) == clean.end())
            clean.push_back(text);
    }
    return clean;
}

// The forward slash counts on each platform, next to the platform's own separator.
bool isPathSeparator(char c)
{
    return c == platform::kSep || c == '/';
}

// Cuts as many characters as the name has, so it relies on the path ending with the name:
// "C:\demos\a.ndm" less the 5 of "a.ndm" leaves "C:\demos\", separator included. The minimum keeps
// the unsigned subtraction from wrapping when the name is longer than the path. The result points
// into the row's path and lives no longer than it.
std::string_view folderOf(const RowView& row)
{
    return row.path.substr(0, row.path.size() - std::min(row.path.size(), row.name.size()));
}

// A path without a separator is returned whole, and one that ends with a separator gives "".
std::string fileNameOf(std::string_view path)
{
    std::size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1]))
        --start;
    return std::string(path.substr(start));
}

// The form in which roots are stored and looked up, so that "D:\demos\" and "D:\demos" are one
// root. "/" and "C:\" keep their separator, since without it they would no longer name the top
// folder.
std::string withoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && isPathSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

// Reads the statement's current row. The column numbers are those of kRowColumns, so a change of
// order there must be made here too. The texts are views into that row, and the two vectors belong
// to the caller, who can use them again for the next row: the view must be used or turned into a
// DemoRow before the statement moves on.
RowView Catalogue::Impl::viewAt(const db::Statement& statement, std::vector<std::size_t>& maps,
                                std::vector<std::string>& tags) const
{
    RowView row;
    row.id = statement.integer(0);
    row.path = statement.view(1);
    row.name = statement.view(2);
    row.root = statement.view(3);
    row.size = static_cast<std::uint64_t>(statement.integer(4));
    row.modified = statement.integer(5);
    row.version = statement.view(6);
    row.mod = statement.view(7);
    // A cell that names no map (written by hand, or by another program) is
    // read as none: the open marks such rows for the sync to scan again.
    if (!parseMaps(statement.view(8), maps))
        maps.clear();
    row.maps = maps;
    row.fingerprint = statement.view(9);
    // The first test that holds decides: a demo that is not there is offline or absent even if its
    // last scan failed, and an unreadable one is not judged by its version.
    const auto presence = static_cast<Presence>(statement.integer(10));
    if (presence == Presence::Offline) {
        row.state = DemoState::Offline;
    } else if (presence == Presence::Absent) {
        // A reason that is NULL means the demo was read; an empty text in that column would still
        // make it unreadable.
        row.state = DemoState::Absent;
    } else if (!statement.isNull(11)) {
        row.state = DemoState::Unreadable;
    } else if (row.version.empty()) {
        row.state = DemoState::NoVersion;
    } else {
        // Playable takes the very same version text as the installed one; there is no ordering of
        // versions.
        row.state = row.version == installedVersion ? DemoState::Playable : DemoState::OtherVersion;
    }
    row.reason = statement.view(11);
    row.favourite = statement.integer(12) != 0;
    const std::string_view tagLines = statement.view(13);
    if (tagLines.empty())
        tags.clear();
    else
        tags = splitText(tagLines, '\n');
    row.tags = tags;
    row.note = statement.view(14);
    row.archive = statement.view(15);
    row.entry = statement.view(16);
    row.entryIndex = static_cast<std::size_t>(statement.integer(17));
    return row;
}

// row() is called while both local vectors still exist: returning the view itself would leave it
// without them.
DemoRow Catalogue::Impl::rowAt(const db::Statement& statement) const
{
    std::vector<std::size_t> maps;
    std::vector<std::string> tags;
    return viewAt(statement, maps, tags).row();
}

// Calls `take` for each row while the statement is open. The view it gets is good for that call
// only, as the next row overwrites the vectors behind it. When the reading fails midway, the rows
// already given stay given and lastError tells why.
void Catalogue::Impl::eachRow(const std::string& where, std::int64_t parameter,
                              const std::function<void(const RowView&)>& take)
{
    lastError.clear();
    try {
        db::Statement statement(connection, std::string("SELECT ") + kRowColumns + " FROM demo " + where);
        // A condition without a placeholder ignores `parameter`, so such callers pass 0. One bind
        // also serves a condition that names ?1 several times, as duplicatesOf does.
        if (where.find('?') != std::string::npos)
            statement.bind(1, parameter);
        std::vector<std::size_t> maps;
        std::vector<std::string> tags;
        while (statement.step())
            take(viewAt(statement, maps, tags));
    } catch (const db::Error& error) {
        lastError = error.what();
    }
}

// After an error it returns the rows read before it, so an empty or short list is to be read
// together with lastError.
std::vector<DemoRow> Catalogue::Impl::selectRows(const std::string& where, std::int64_t parameter)
{
    std::vector<DemoRow> rows;
    eachRow(where, parameter, [&](const RowView& row) { rows.push_back(row.row()); });
    return rows;
}

// Gives the rows in the order of `ids`: an id with no row is left out, and an id given twice gives
// its row twice. A db::Error is not caught here and reaches the caller.
std::vector<DemoRow> Catalogue::Impl::rowsWithIds(const std::vector<std::int64_t>& ids)
{
    std::vector<DemoRow> rows;
    rows.reserve(ids.size());
    // One read transaction around the lookups, so that the rows all show the same state even when
    // another connection writes between two of them.
    const db::ReadTransaction reading(connection);
    db::Statement statement(connection, std::string("SELECT ") + kRowColumns + " FROM demo WHERE id = ?");
    for (const std::int64_t id : ids) {
        statement.bind(1, id);
        if (statement.step())
            rows.push_back(rowAt(statement));
        // SQLite refuses a new bind on a statement that has been stepped until it is reset.
        statement.reset();
    }
    return rows;
}

// Leaves a db::Error to its caller, so that it can also run inside a transaction, which must then
// fail as a whole; the public Catalogue::roots() catches it.
std::vector<Root> Catalogue::Impl::roots()
{
    std::vector<Root> roots;
    db::Statement statement(connection, "SELECT path, isDefault FROM root ORDER BY rowid");
    while (statement.step()) {
        Root root;
        root.path = statement.text(0);
        root.isDefault = statement.integer(1) != 0;
        // Not stored but asked of the disk at each call, so calling this in a loop over rows would
        // repeat the check for each root each time.
        root.online = platform::directoryExists(root.path);
        roots.push_back(std::move(root));
    }
    return roots;
}

// The longest root above the path, or "" when none is. For "D:\demos\cs\a.ndm", "D:\demos\cs" wins
// over "D:\demos". The comparison is by exact text, letter case included, and a path equal to a
// root is not below it.
std::string rootCovering(const std::string& path, const std::vector<std::string>& roots)
{
    std::string best;
    // The character after the root must be a separator, or "D:\dem" would cover "D:\demos\a.ndm".
    // A root such as "C:\" ends with its own separator, so there the next character is already
    // part of a name.
    for (const std::string& root : roots)
        if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0
            && (isPathSeparator(path[root.size()]) || isPathSeparator(root.back())) && root.size() > best.size())
            best = root;
    return best;
}

// Reads the root table at each call, and lets a db::Error out.
std::string Catalogue::Impl::rootOf(const std::string& path)
{
    std::vector<std::string> paths;
    for (const Root& root : roots())
        paths.push_back(root.path);
    return rootCovering(path, paths);
}

// Keeps the player's data for a demo that has no row to hold it, under the demo's fingerprint.
// Without a fingerprint, or with nothing set, nothing is kept. It opens no transaction: its
// callers have one, so that the data is kept and the row removed together.
void Catalogue::Impl::keepAside(const std::string& fingerprint, const std::string& path, const PlayerData& data)
{
    if (fingerprint.empty() || data.empty())
        return;
    // The same data for the same demo and path is kept once, so that importing a file again does
    // not pile up copies.
    db::Statement same(connection,
                       "SELECT 1 FROM kept_data WHERE fingerprint = ? AND path = ? AND favourite = ? AND tags = ? "
                       "AND note = ?");
    same.bind(1, fingerprint).bind(2, path).bind(3, std::int64_t(data.favourite)).bind(4, data.tags).bind(5, data.note);
    if (same.step())
        return;
    db::Statement(connection, "INSERT INTO kept_data(fingerprint, path, favourite, tags, note) VALUES(?, ?, ?, ?, ?)")
        .bind(1, fingerprint)
        .bind(2, path)
        .bind(3, std::int64_t(data.favourite))
        .bind(4, data.tags)
        .bind(5, data.note)
        .run();
}

namespace {

// Needs favourite, tags and note side by side in that order in the SELECT, from `firstColumn` on.
PlayerData playerDataAt(const db::Statement& statement, int firstColumn)
{
    return {statement.integer(firstColumn) != 0, statement.text(firstColumn + 1), statement.text(firstColumn + 2)};
}

// Replaces all three values at once, so a caller that wants to keep some of the row's own must
// merge them first, as the import does with mergedData.
void writePlayerData(sqlite3* connection, std::int64_t id, const PlayerData& data)
{
    db::Statement(connection, "UPDATE demo SET favourite = ?, tags = ?, note = ? WHERE id = ?")
        .bind(1, std::int64_t(data.favourite))
        .bind(2, data.tags)
        .bind(3, data.note)
        .bind(4, id)
        .run();
}

} // namespace

// The game user folder moves when Windows moves the Documents folder: the
// default root follows it, and when the old folder is gone its rows follow
// their files to the same place below the new one.
void Catalogue::Impl::followDefaultRoot(const std::string& defaultRoot)
{
    // Brought to the form addRoot stores, since the roots are compared as text below.
    const std::string newRoot = withoutTrailingSeparator(defaultRoot);
    if (newRoot.empty())
        return;
    lastError.clear();
    try {
        // Most opens find it where it was: nothing to write, and no wait for
        // another program that writes.
        {
            db::Statement stored(connection, "SELECT path FROM root WHERE isDefault = 1");
            if (stored.step() && stored.text(0) == newRoot)
                return;
        }
        // The default root is read again inside the transaction, because another program may have
        // changed it since the look above.
        db::Transaction transaction(connection);
        std::string oldRoot;
        {
            db::Statement stored(connection, "SELECT path FROM root WHERE isDefault = 1");
            if (stored.step())
                oldRoot = stored.text(0);
        }
        if (oldRoot == newRoot)
            return;
        // Cleared on all roots before one is marked, so that there is never more than one default.
        db::execute(connection, "UPDATE root SET isDefault = 0");
        // The new folder may already be a root the player added; it then becomes the default
        // instead of clashing.
        db::Statement(connection,
                      "INSERT INTO root(path, isDefault) VALUES(?, 1) ON CONFLICT(path) DO UPDATE SET isDefault = 1")
            .bind(1, newRoot)
            .run();
        // While the old folder still exists it stays as an ordinary root with its rows; they move
        // only when it is gone.
        if (!oldRoot.empty() && !platform::directoryExists(oldRoot)) {
            db::Statement rows(connection,
                               "SELECT id, path, fingerprint, favourite, tags, note, archive FROM demo WHERE root = ?");
            rows.bind(1, oldRoot);
            db::Statement atPath(connection, "SELECT id, favourite, tags, note FROM demo WHERE path = ? AND id <> ?");
            db::Statement move(connection, "UPDATE demo SET path = ?, root = ?, archive = ? WHERE id = ?");
            db::Statement remove(connection, "DELETE FROM demo WHERE id = ?");
            while (rows.step()) {
                const std::int64_t id = rows.integer(0);
                const std::string oldPath = rows.text(1);
                // Swaps the front of the path and keeps the rest: with "C:\Old" become "D:\New",
                // "C:\Old\x\a.ndm" gives "D:\New\x\a.ndm". This counts on the path of each row
                // beginning with its root.
                const std::string newPath = newRoot + oldPath.substr(oldRoot.size());
                const PlayerData data = playerDataAt(rows, 3);
                atPath.bind(1, newPath).bind(2, id);
                if (atPath.step()) {
                    // The player added the new folder by hand: its row stays.
                    const std::int64_t there = atPath.integer(0);
                    // A row without player data takes over that of the old row. One that has its
                    // own keeps it, and the old data is set aside by fingerprint, so neither is
                    // lost when the old row goes.
                    if (playerDataAt(atPath, 1).empty())
                        writePlayerData(connection, there, data);
                    else
                        keepAside(rows.text(2), oldPath, data);
                    remove.bind(1, id).run();
                } else {
                    // A demo inside an archive: the archive has moved with it.
                    const std::string archive = rows.text(6);
                    // The archive's path changes the same way as the row's; a demo that is a file
                    // of its own has an empty one, which must stay empty.
                    move.bind(1, newPath)
                        .bind(2, newRoot)
                        .bind(3, archive.empty() ? archive : newRoot + archive.substr(oldRoot.size()))
                        .bind(4, id)
                        .run();
                }
                // Needed on both branches, before the next row binds its own path.
                atPath.reset();
            }
            // In the same transaction as the moves, so that a failure does not leave rows pointing
            // to a root that has gone.
            db::Statement(connection, "DELETE FROM root WHERE path = ?").bind(1, oldRoot).run();
        }
        transaction.commit();
    } catch (const db::Error& error) {
        lastError = error.what();
    }
}

Catalogue::Catalogue(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
}

// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
Catalogue::~Catalogue() = default;

// Every row, ordered by path. When the reading fails the store holds what was read so far, and
// lastError() is set.
RowStore Catalogue::rows()
{
    // Room for every row at once: grown a row at a time, the records would
    // be held twice at each growth. The largest id is found at once, where
    // counting the rows reads a whole index; it is the count, or a little
    // more where rows were removed, and the room never used is never
    // touched. An id far beyond any library (a file changed by hand)
    // reserves no more than a million rows.
    constexpr std::int64_t kMostRoom = 1 << 20;
    RowStore rows;
    try {
        // On an empty table max() gives NULL, which SQLite reads as 0: nothing is reserved. A
        // largest id of 5,000,000 is held to 1,048,576; the store can still grow past that.
        db::Statement largestId(impl_->connection, "SELECT max(id) FROM demo");
        if (largestId.step())
            rows.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(largestId.integer(0), 0, kMostRoom)));
    } catch (const db::Error&) {
        // The read below says what went wrong.
    }
    impl_->eachRow("ORDER BY path", 0, [&](const RowView& row) { rows.push_back(row); });
    return rows;
}

// The filter sees each row as a view, so rows it refuses never enter the store. The sort comes
// last and covers the kept rows alone.
RowStore Catalogue::query(const Filter& filter, Column column, bool ascending)
{
    RowStore kept;
    impl_->eachRow("ORDER BY path", 0, [&](const RowView& row) {
        if (filter.matches(row))
            kept.push_back(row);
    });
    sortRows(kept, column, ascending);
    return kept;
}

// Rows with the same fingerprint as row `id`, without that row. Empty fingerprints are left out,
// or all demos that have none would pass for copies of each other. Absent rows (presence 2) are
// left out too, while offline ones are listed. An unknown id gives no row, since nothing equals
// the NULL of the inner SELECT.
std::vector<DemoRow> Catalogue::duplicatesOf(std::int64_t id)
{
    return impl_->selectRows(
        "WHERE fingerprint <> '' AND presence <> 2 AND id <> ?1 "
        "AND fingerprint = (SELECT fingerprint FROM demo WHERE id = ?1) ORDER BY path",
        id);
}

std::vector<Root> Catalogue::roots()
{
    impl_->lastError.clear();
    try {
        return impl_->roots();
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
        return {};
    }
}

// Writes the root alone; no demo row is made here. A folder that is already a root is left as it
// is, default mark included, and counts as a success.
bool Catalogue::addRoot(const std::string& path)
{
    const std::string root = withoutTrailingSeparator(path);
    if (root.empty()) {
        impl_->lastError = "Aucun dossier n'est donné.";
        return false;
    }
    return inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "INSERT OR IGNORE INTO root(path) VALUES(?)").bind(1, root).run();
    });
}

namespace {

// What removing a root does to the rows it holds: those another root covers
// go below it, the others go.
struct RootRemovalPlan {
    // Stays false when the folder is no root, which removeRoot refuses.
    bool known = false;
    bool isDefault = false;
    std::vector<std::pair<std::int64_t, std::string>> moved; // row, its new root
    std::vector<std::int64_t> removed;
    RowCount count; // of the removed rows
};

// Only reads, so that the same plan serves both the count shown beforehand and the removal itself.
// The root's own path is kept out of `others`, or it would cover its own rows.
RootRemovalPlan planRootRemoval(Catalogue::Impl& impl, const std::string& root)
{
    RootRemovalPlan plan;
    std::vector<std::string> others;
    for (const Root& stored : impl.roots()) {
        if (stored.path == root) {
            plan.known = true;
            plan.isDefault = stored.isDefault;
        } else {
            others.push_back(stored.path);
        }
    }
    db::Statement rows(impl.connection, "SELECT id, path, favourite, tags <> '', note <> '' FROM demo WHERE root = ?");
    rows.bind(1, root);
    while (rows.step()) {
        // With "D:\demos" also a root, removing "D:\demos\cs" moves its rows to "D:\demos" and
        // deletes none. Moved rows are not counted, as the player loses nothing with them.
        const std::string covering = rootCovering(rows.text(1), others);
        if (!covering.empty()) {
            plan.moved.emplace_back(rows.integer(0), covering);
            continue;
        }
        plan.removed.push_back(rows.integer(0));
        ++plan.count.demos;
        // Each comparison adds 1 or 0, so a demo that is both favourite and tagged counts in both
        // totals.
        plan.count.favourites += rows.integer(2) != 0;
        plan.count.tagged += rows.integer(3) != 0;
        plan.count.noted += rows.integer(4) != 0;
    }
    return plan;
}

} // namespace

// What removeRoot would delete, with nothing written. It does not refuse the default root: only
// removeRoot does.
RowCount Catalogue::rootRemoval(const std::string& path)
{
    impl_->lastError.clear();
    try {
        return planRootRemoval(*impl_, withoutTrailingSeparator(path)).count;
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
        return {};
    }
}

// The plan is made inside the transaction that carries it out, so that it fits the rows as they
// are then, and not as they were when the count was shown.
bool Catalogue::removeRoot(const std::string& path)
{
    const std::string root = withoutTrailingSeparator(path);
    std::string refusal;
    const bool written = inTransaction(*impl_, [&] {
        const RootRemovalPlan plan = planRootRemoval(*impl_, root);
        if (!plan.known) {
            refusal = "Le dossier " + root + " n'est pas un dossier de la bibliothèque.";
            return;
        }
        if (plan.isDefault) {
            refusal = "Le dossier " + root
                + " est le dossier du jeu : la bibliothèque le parcourt toujours, il ne peut pas être retiré.";
            return;
        }
        // The rows another root covers are handed over before the root itself is deleted, and keep
        // their player data.
        db::Statement move(impl_->connection, "UPDATE demo SET root = ? WHERE id = ?");
        for (const auto& [id, covering] : plan.moved)
            move.bind(1, covering).bind(2, id).run();
        db::Statement remove(impl_->connection, "DELETE FROM demo WHERE id = ?");
        for (const std::int64_t id : plan.removed)
            remove.bind(1, id).run();
        db::Statement(impl_->connection, "DELETE FROM root WHERE path = ?").bind(1, root).run();
    });
    // A refusal returns from the function above normally, so an empty transaction is committed and
    // `written` is true. This test turns that into a failure with its message.
    if (!refusal.empty()) {
        impl_->lastError = refusal;
        return false;
    }
    return written;
}

// All the ids are written in one transaction, or none. An id without a row changes nothing and is
// no error; the same goes for setTags and setNote.
bool Catalogue::setFavourite(const std::vector<std::int64_t>& ids, bool favourite)
{
    return inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET favourite = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, std::int64_t(favourite ? 1 : 0)).bind(2, id).run();
    });
}

// Replaces the tags of the rows, where addTag and removeTag change one; an empty list removes them
// all. The text is built once, as it is the same for each row.
bool Catalogue::setTags(const std::vector<std::int64_t>& ids, const std::vector<std::string>& tags)
{
    const std::string text = tagsText(cleanTags(tags));
    return inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET tags = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, text).bind(2, id).run();
    });
}

// The note is stored as given, without trimming, and "" removes it.
bool Catalogue::setNote(const std::vector<std::int64_t>& ids, const std::string& note)
{
    return inTransaction(*impl_, [&] {
        db::Statement update(impl_->connection, "UPDATE demo SET note = ? WHERE id = ?");
        for (const std::int64_t id : ids)
            update.bind(1, note).bind(2, id).run();
    });
}

// Records a rename and touches no file on disk.
bool Catalogue::fileRenamed(std::int64_t id, const std::string& newPath)
{
    std::string root;
    try {
        // When the roots cannot be read, or none covers the new path, `root` stays empty and the
        // UPDATE below leaves the row under the root it had.
        root = impl_->rootOf(newPath);
    } catch (const db::Error&) {
    }
    return inTransaction(*impl_, [&] {
        // The row of a file the rename replaced (an absent one) goes; its
        // player data waits for that demo's fingerprint.
        db::Statement replaced(impl_->connection,
                               "SELECT id, fingerprint, favourite, tags, note FROM demo WHERE path = ? AND id <> ?");
        // The row's own id is excluded, so that a rename to the path it already has does not
        // delete it.
        replaced.bind(1, newPath).bind(2, id);
        if (replaced.step()) {
            // Set aside before the row is deleted, and both before the renamed row takes the path,
            // so that no two rows hold it.
            impl_->keepAside(replaced.text(1), newPath, playerDataAt(replaced, 2));
            db::Statement(impl_->connection, "DELETE FROM demo WHERE id = ?").bind(1, replaced.integer(0)).run();
        }
        db::Statement(impl_->connection,
                      "UPDATE demo SET path = ?1, name = ?2, root = CASE WHEN ?3 = '' THEN root ELSE ?3 END "
                      "WHERE id = ?4")
            .bind(1, newPath)
            .bind(2, fileNameOf(newPath))
            .bind(3, root)
            .bind(4, id)
            .run();
    });
}

// The DELETE takes the row only if it holds no player data; the UPDATE then marks as absent what
// is still there, and finds nothing when the row went.
bool Catalogue::fileDeleted(std::int64_t id)
{
    return inTransaction(*impl_, [&] {
        // A row with player data stays, absent: the demo back from the trash
        // (at its path, or elsewhere with its fingerprint) takes it again.
        db::Statement(impl_->connection, std::string("DELETE FROM demo WHERE id = ? AND ") + kNoPlayerData)
            .bind(1, id)
            .run();
        db::Statement(impl_->connection, "UPDATE demo SET presence = 2 WHERE id = ?").bind(1, id).run();
    });
}

// One JSON object to a line, ordered by path. When the rows cannot all be read, those that were
// are still written, and lastError() tells of it.
void Catalogue::exportJson(std::ostream& out)
{
    for (const DemoRow& row : rows())
        out << demoRowJson(row) << '\n';
    // Pushes the last bytes out, so that a write error shows in the stream's state by the time
    // this returns.
    out.flush();
}

namespace {

// The imported data over the row's, dropping nothing the player set: a
// favourite is added, tags join the row's, and a note the row does not hold
// yet follows the row's own after a blank line.
PlayerData mergedData(const PlayerData& row, const DemoRow& imported)
{
    PlayerData merged = row;
    merged.favourite = row.favourite || imported.favourite;
    std::vector<std::string> tags;
    if (!row.tags.empty())
        tags = splitText(row.tags, '\n');
    tags.insert(tags.end(), imported.tags.begin(), imported.tags.end());
    // The row's tags come first and cleanTags drops repeats: "duel" and "ace" with "ace" and
    // "final" imported give "duel", "ace", "final".
    merged.tags = tagsText(cleanTags(tags));
    // The search inside the row's note makes a second import harmless to it: "gg" with "final"
    // becomes "gg", a blank line and "final", and the next time "final" is found there and not
    // added again.
    if (row.note.empty())
        merged.note = imported.note;
    else if (!imported.note.empty() && row.note.find(imported.note) == std::string::npos)
        merged.note = row.note + "\n\n" + imported.note;
    return merged;
}

PlayerData dataOf(const DemoRow& row)
{
    return {row.favourite, tagsText(row.tags), row.note};
}

std::string lineText(std::size_t line)
{
    return "ligne " + std::to_string(line) + " : ";
}

} // namespace

namespace {

// A row as the import matches it.
struct StoredRow {
    std::int64_t id;
    // Path and fingerprint, in the form matchByFingerprint takes.
    Placed placed;
    // Keeps the row out of the match by fingerprint, though an object with its very path still
    // finds it.
    bool absent;
    PlayerData data;
};

// Reads the whole table before anything is matched. The order by path gives the matching the same
// input order for the same table.
std::vector<StoredRow> storedRows(sqlite3* connection)
{
    std::vector<StoredRow> rows;
    db::Statement all(connection, "SELECT id, path, fingerprint, presence, favourite, tags, note FROM demo ORDER BY path");
    while (all.step())
        rows.push_back({all.integer(0), {all.text(1), all.text(2)},
                        static_cast<Presence>(all.integer(3)) == Presence::Absent, playerDataAt(all, 4)});
    return rows;
}

// For each object, the row it goes to (kNoMatch: none): the row of its path,
// else one with its fingerprint whose demo is here, each row once. An
// object whose path an earlier one took is refused.
std::vector<std::size_t> importTargets(std::vector<ImportedRow>& imported, const std::vector<StoredRow>& rows)
{
    // The paths of all objects are settled before any fingerprint is looked at, so that an object
    // matched by fingerprint cannot take a row that a later object names by its path.
    std::map<std::string, std::size_t> byPath;
    for (std::size_t r = 0; r < rows.size(); ++r)
        byPath.emplace(rows[r].placed.path, r);
    std::vector<std::size_t> target(imported.size(), kNoMatch);
    std::map<std::size_t, std::size_t> takenBy; // row -> the object that took it
    for (std::size_t o = 0; o < imported.size(); ++o) {
        ImportedRow& object = imported[o];
        const auto row = object.refusal.empty() ? byPath.find(object.row.path) : byPath.end();
        if (row == byPath.end())
            continue;
        const auto [taker, first] = takenBy.emplace(row->second, o);
        if (first)
            target[o] = row->second;
        else
            object.refusal = "même chemin que la ligne " + std::to_string(imported[taker->second].line);
    }

    // The matcher gets only the objects still without a row, so their places shift; `objectIndex`
    // leads back to the places in `imported`, as `freeIndex` below does for the rows.
    std::vector<Placed> objects;
    std::vector<std::size_t> objectIndex;
    for (std::size_t o = 0; o < imported.size(); ++o)
        if (imported[o].refusal.empty() && target[o] == kNoMatch) {
            objects.push_back({imported[o].row.path, imported[o].row.fingerprint});
            objectIndex.push_back(o);
        }
    std::vector<Placed> free;
    std::vector<std::size_t> freeIndex;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!takenBy.count(r) && !rows[r].absent) {
            free.push_back(rows[r].placed);
            freeIndex.push_back(r);
        }
    const std::vector<std::size_t> match = matchByFingerprint(objects, free);
    // Both numbers go back through their index: with objectIndex {0, 2} and freeIndex {4},
    // match[1] = 0 means that object 2 goes to row 4.
    for (std::size_t n = 0; n < match.size(); ++n)
        if (match[n] != kNoMatch)
            target[objectIndex[n]] = freeIndex[match[n]];
    return target;
}

} // namespace

// Reads the objects, finds each its row, then merges, sets aside, ignores or refuses it. Every
// object ends in exactly one of the four counts, so after a success they add up to `read`.
ImportReport Catalogue::importJson(std::istream& in)
{
    ImportReport report;
    impl_->lastError.clear();
    std::vector<ImportedRow> imported;
    try {
        // The stream is read to its end before the transaction starts, so that a slow one does not
        // hold the database.
        imported = readImport(in);
    } catch (const std::exception& error) {
        // Only memory can run out here: the file is refused whole.
        report.refused.push_back(std::string("fichier illisible : ") + error.what());
        return report;
    }
    report.read = imported.size();
    const bool written = inTransaction(*impl_, [&] {
        report.matched = report.keptAside = report.withoutData = 0;
        report.refused.clear();
        const std::vector<StoredRow> rows = storedRows(impl_->connection);
        // May also refuse objects, by filling their `refusal`: it has to run before the loop below
        // looks at them.
        const std::vector<std::size_t> target = importTargets(imported, rows);
        for (std::size_t o = 0; o < imported.size(); ++o) {
            const ImportedRow& object = imported[o];
            const PlayerData data = dataOf(object.row);
            if (!object.refusal.empty()) {
                report.refused.push_back(lineText(object.line) + object.refusal);
            } else if (target[o] != kNoMatch) {
                // A row is the target of one object at most, so its data as read before the loop
                // is still current here.
                const StoredRow& row = rows[target[o]];
                const PlayerData merged = mergedData(row.data, object.row);
                // A row to which the import adds nothing is not written, but its object still
                // counts as matched.
                if (merged.favourite != row.data.favourite || merged.tags != row.data.tags
                    || merged.note != row.data.note)
                    writePlayerData(impl_->connection, row.id, merged);
                ++report.matched;
            } else if (data.empty()) {
                // Comes before the fingerprint test, so that an object with nothing to keep is
                // ignored and not refused for lacking one.
                ++report.withoutData;
            } else if (object.row.fingerprint.empty()) {
                report.refused.push_back(lineText(object.line)
                                         + "aucune démo à ce chemin, et sans empreinte (« fingerprint ») "
                                           "elle ne pourra pas être retrouvée");
            } else {
                // The data waits under the fingerprint for a demo that has no row yet.
                impl_->keepAside(object.row.fingerprint, object.row.path, data);
                ++report.keptAside;
            }
        }
    });
    if (!written) {
        // Nothing was written: the report says only what was read.
        report.matched = report.keptAside = report.withoutData = 0;
        report.refused.clear();
    }
    return report;
}

namespace {

// "1 refusé", "2 refusés": the count and the word, plural from 2 on.
std::string counted(std::size_t count, const std::string& word, const std::string& plural)
{
    // Zero takes the singular, as French does.
    return std::to_string(count) + " " + (count > 1 ? plural : word);
}

} // namespace

// Leaves out the counts that are zero. With 5 objects read, 4 matched and 1 without data: "5
// objets lus : 4 associés à une démo, 1 ignoré (aucune démo et rien à garder)."
std::string importSummary(const ImportReport& report)
{
    // With nothing read, a refusal is about the file as a whole, and its message stands in for the
    // counts.
    if (report.read == 0)
        return report.refused.empty() ? "Aucun objet lu." : "Aucun objet lu : " + report.refused.front() + ".";
    std::vector<std::string> parts;
    if (report.matched > 0)
        parts.push_back(counted(report.matched, "associé", "associés") + " à une démo");
    if (report.keptAside > 0)
        parts.push_back(std::to_string(report.keptAside) + " mis de côté (associé"
                        + (report.keptAside > 1 ? "s" : "") + " à la prochaine actualisation)");
    if (report.withoutData > 0)
        parts.push_back(counted(report.withoutData, "ignoré", "ignorés") + " (aucune démo et rien à garder)");
    if (!report.refused.empty()) {
        // The first reasons only: a broken file could give thousands.
        constexpr std::size_t kReasonsShown = 3;
        // With 5 refused, three reasons are shown, then " ; …", while the count in front still
        // says 5.
        std::string reasons;
        for (std::size_t i = 0; i < report.refused.size() && i < kReasonsShown; ++i)
            reasons += (i == 0 ? "" : " ; ") + report.refused[i];
        if (report.refused.size() > kReasonsShown)
            reasons += " ; …";
        parts.push_back(counted(report.refused.size(), "refusé", "refusés") + " (" + reasons + ")");
    }
    std::string sentence = counted(report.read, "objet lu", "objets lus");
    for (std::size_t i = 0; i < parts.size(); ++i)
        sentence += (i == 0 ? " : " : ", ") + parts[i];
    return sentence + ".";
}

namespace {

// Gives the tags of each row to `change`, and writes back those it changed.
template <typename Change>
bool changeTagsOfRows(Catalogue::Impl& impl, const std::vector<std::int64_t>& ids, Change&& change)
{
    // All rows change in one transaction, and both statements are prepared once for the whole list
    // of ids.
    return inTransaction(impl, [&] {
        db::Statement select(impl.connection, "SELECT tags FROM demo WHERE id = ?");
        db::Statement update(impl.connection, "UPDATE demo SET tags = ? WHERE id = ?");
        for (const std::int64_t id : ids) {
            select.bind(1, id);
            if (!select.step()) {
                // An id without a row is passed over; the reset is needed all the same before the
                // next bind.
                select.reset();
                continue;
            }
            // Copied out before the reset, which ends the life of the row's text and closes the
            // read before the row is updated.
            const std::string before = select.text(0);
            select.reset();
            std::vector<std::string> tags = splitText(before, '\n');
            change(tags);
            const std::string after = tagsText(tags);
            if (after != before)
                update.bind(1, after).bind(2, id).run();
        }
    });
}

} // namespace

// Adds at the end, unless the row has the tag already. The tag is cleaned first, as a raw " duel "
// would not be found equal to the stored "duel". A tag that cleans to nothing is a success without
// a write.
bool Catalogue::addTag(const std::vector<std::int64_t>& ids, const std::string& tag)
{
    const std::vector<std::string> clean = cleanTags({tag});
    if (clean.empty())
        return true;
    return changeTagsOfRows(*impl_, ids, [&](std::vector<std::string>& tags) {
        if (std::find(tags.begin(), tags.end(), clean.front()) == tags.end())
            tags.push_back(clean.front());
    });
}

// Removes each tag equal to the cleaned one, letter case included; a row without it is left
// unwritten.
bool Catalogue::removeTag(const std::vector<std::int64_t>& ids, const std::string& tag)
{
    const std::vector<std::string> clean = cleanTags({tag});
    if (clean.empty())
        return true;
    return changeTagsOfRows(*impl_, ids, [&](std::vector<std::string>& tags) { std::erase(tags, clean.front()); });
}

// What purgeAbsent would delete, and how much player data would go with it. A row with a tag and a
// note counts in both totals.
RowCount Catalogue::absentRows()
{
    RowCount count;
    impl_->lastError.clear();
    try {
        // A comparison is 1 or 0 in SQLite, so its sum is a count. Over no rows sum() is NULL,
        // which coalesce turns into 0.
        db::Statement statement(impl_->connection,
                                "SELECT count(*), coalesce(sum(favourite <> 0), 0), coalesce(sum(tags <> ''), 0), "
                                "coalesce(sum(note <> ''), 0) FROM demo WHERE presence = ?");
        statement.bind(1, std::int64_t(Presence::Absent));
        if (statement.step()) {
            count.demos = static_cast<std::size_t>(statement.integer(0));
            count.favourites = static_cast<std::size_t>(statement.integer(1));
            count.tagged = static_cast<std::size_t>(statement.integer(2));
            count.noted = static_cast<std::size_t>(statement.integer(3));
        }
    } catch (const db::Error& error) {
        impl_->lastError = error.what();
    }
    return count;
}

// Deletes the absent rows for good: their favourites, tags and notes go with them and are not set
// aside.
bool Catalogue::purgeAbsent()
{
    return inTransaction(*impl_, [&] {
        db::Statement(impl_->connection, "DELETE FROM demo WHERE presence = ?").bind(1, std::int64_t(Presence::Absent)).run();
    });
}

// A reference to text that later calls clear or replace, so a caller that needs the message longer
// must copy it.
const std::string& Catalogue::lastError() const
{
    return impl_->lastError;
}

} // namespace library
