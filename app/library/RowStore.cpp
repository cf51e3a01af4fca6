/*
 * Keeps a large list of rows in little memory: each row is a small record whose path, name and
 * fingerprint point into one text arena, whose maps are a stretch of one common array, and whose
 * root, version and mod are indexes into a list of distinct texts. Fields that many rows may leave
 * empty go in a separate slot, taken only when one of them is set. Reading gives a RowView that
 * borrows from this storage, or a DemoRow that owns its copy. Replacing or erasing a row only
 * counts its old bytes as wasted; once enough has piled up the whole store is rebuilt, so a view
 * must not be used after either call.
 */
#include "Catalogue.h"
#include "InPlaceOrder.h"

#include <functional>
#include <stdexcept>

namespace library {

// Borrows from `row`, which must outlive the view and keep its texts, maps and tags unchanged
// meanwhile.
RowView::RowView(const DemoRow& row)
    : id(row.id), path(row.path), name(row.name), archive(row.archive), entry(row.entry),
      entryIndex(row.entryIndex), root(row.root), size(row.size), modified(row.modified), version(row.version),
      mod(row.mod), maps(row.maps), fingerprint(row.fingerprint), state(row.state), reason(row.reason),
      favourite(row.favourite), tags(row.tags), note(row.note)
{
}

DemoRow RowView::row() const
{
    DemoRow row;
    row.id = id;
    row.path = path;
    row.name = name;
    row.archive = archive;
    row.entry = entry;
    row.entryIndex = entryIndex;
    row.root = root;
    row.size = size;
    row.modified = modified;
    row.version = version;
    row.mod = mod;
    row.maps.assign(maps.begin(), maps.end());
    row.fingerprint = fingerprint;
    row.state = state;
    row.reason = reason;
    row.favourite = favourite;
    row.tags.assign(tags.begin(), tags.end());
    row.note = note;
    return row;
}

RowStore::RowStore(const std::vector<DemoRow>& rows)
{
    rows_.reserve(rows.size());
    for (const DemoRow& row : rows)
        push_back(row);
}

RowStore::Span RowStore::add(std::string_view text)
{
    // A Span holds its size in 32 bits, so the cast below would cut a longer text short.
    if (text.size() > UINT32_MAX)
        throw std::length_error("a row's text exceeds 4 GB");
    const std::string_view kept = texts_.keep(text);
    return {kept.data(), static_cast<std::uint32_t>(kept.size())};
}

std::uint32_t RowStore::shared(std::string_view text)
{
    // A few roots, versions and mods for any number of rows.
    if (const auto found = sharedIndex_.find(text); found != sharedIndex_.end())
        return found->second;
    // Taken before the push, so it is the place the new text lands in. An empty text gets an entry
    // too, which lets view() look up the index without a test.
    const auto index = static_cast<std::uint32_t>(shared_.size());
    shared_.push_back(add(text));
    sharedIndex_.emplace(std::string(text), index);
    return index;
}

// `extra` is the slot the replaced row had, counted from 1, or 0 for a new row. `row` must not
// view this same store: the maps are inserted from it into maps_, and a reused slot is overwritten
// while it is read.
RowStore::Stored RowStore::store(const RowView& row, std::uint32_t extra)
{
    Stored stored;
    stored.id = row.id;
    stored.size = row.size;
    stored.modified = row.modified;
    stored.path = add(row.path);
    // The name is the end of the path, but for a row made otherwise.
    const std::string_view path = row.path;
    // With path "demos/a.ndm" (11 bytes) and name "a.ndm" (5), the name points 6 bytes into the
    // kept path and takes no room of its own.
    if (path.size() >= row.name.size() && path.substr(path.size() - row.name.size()) == row.name)
        stored.name = {stored.path.at ? stored.path.at + (path.size() - row.name.size()) : nullptr,
                       static_cast<std::uint32_t>(row.name.size())};
    else
        stored.name = add(row.name);
    stored.fingerprint = add(row.fingerprint);
    if (row.maps.size() > UINT8_MAX)
        throw std::length_error("a row names more maps than there are");
    stored.maps = static_cast<std::uint32_t>(maps_.size());
    stored.mapCount = static_cast<std::uint8_t>(row.maps.size());
    maps_.insert(maps_.end(), row.maps.begin(), row.maps.end());
    stored.root = shared(row.root);
    stored.version = shared(row.version);
    stored.mod = shared(row.mod);
    stored.state = row.state;
    stored.favourite = row.favourite;
    const bool hasExtra = !row.archive.empty() || !row.entry.empty() || row.entryIndex != 0 || !row.reason.empty()
        || !row.tags.empty() || !row.note.empty();
    if (hasExtra) {
        if (extra == 0) {
            extras_.emplace_back();
            // The size after the push is the slot's number from 1, which leaves 0 to mean no slot:
            // the first is 1 and is read at extras_[0].
            extra = static_cast<std::uint32_t>(extras_.size());
        }
        Extra& kept = extras_[extra - 1];
        kept.archive = row.archive;
        kept.entry = row.entry;
        kept.entryIndex = row.entryIndex;
        kept.reason = row.reason;
        kept.tags.assign(row.tags.begin(), row.tags.end());
        kept.note = row.note;
        stored.extra = extra;
    } else if (extra != 0) {
        // The slot stays, empty, until the store is made anew.
        extras_[extra - 1] = Extra();
    }
    return stored;
}

void RowStore::push_back(const RowView& row)
{
    rows_.push_back(store(row, 0));
}

// What the row alone takes in the arena and in maps_; shared texts and the extra slot are left
// out. A path of 11 bytes with the name inside it, a fingerprint of 48 and two maps of 8 bytes
// each give 75.
std::size_t RowStore::bytesOf(const Stored& row)
{
    // The name, but where it is the end of the path.
    const std::less_equal<const char*> notAfter;
    // std::less_equal orders pointers even into unrelated blocks, where a plain <= promises no
    // result.
    const bool nameInPath = notAfter(row.path.at, row.name.at) && notAfter(row.name.at, row.path.at + row.path.size);
    return row.path.size + (nameInPath ? 0 : row.name.size) + row.fingerprint.size
        + row.mapCount * sizeof(std::size_t);
}

void RowStore::set(std::size_t at, const RowView& row)
{
    Stored& old = rows_.at(at);
    // Counted while `old` still describes the replaced texts; `at` has already thrown if there is
    // no such row.
    wasted_ += bytesOf(old);
    // The texts of `row` may be views into this store: copied before the
    // arena grows.
    const DemoRow copy = row.row();
    old = store(copy, old.extra);
    // Comes last, since a rebuild replaces rows_ and `old` refers into it.
    compactIfWasted();
}

// `at` must be below the row count, which is not checked here. Adding a row can also move maps_,
// and so end the view's use.
RowView RowStore::view(std::size_t at) const
{
    const Stored& stored = rows_[at];
    RowView row;
    row.id = stored.id;
    row.path = text(stored.path);
    row.name = text(stored.name);
    row.root = text(shared_[stored.root]);
    row.size = stored.size;
    row.modified = stored.modified;
    row.version = text(shared_[stored.version]);
    row.mod = text(shared_[stored.mod]);
    row.maps = std::span<const std::size_t>(maps_.data() + stored.maps, stored.mapCount);
    row.fingerprint = text(stored.fingerprint);
    row.state = stored.state;
    row.favourite = stored.favourite;
    if (stored.extra != 0) {
        const Extra& extra = extras_[stored.extra - 1];
        row.archive = extra.archive;
        row.entry = extra.entry;
        row.entryIndex = extra.entryIndex;
        row.reason = extra.reason;
        row.tags = extra.tags;
        row.note = extra.note;
    }
    return row;
}

DemoRow RowStore::at(std::size_t at) const
{
    if (at >= rows_.size())
        throw std::out_of_range("RowStore::at");
    return (*this)[at];
}

void RowStore::erase(const std::vector<bool>& gone)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // `gone` may be shorter than the list: rows past its end stay. With A, B, C, D and {false,
        // true}, B goes and A, C, D keep their order.
        if (i < gone.size() && gone[i]) {
            const Stored& row = rows_[i];
            wasted_ += bytesOf(row);
            // Emptied but not removed, because other rows find their slots by number.
            if (row.extra != 0)
                extras_[row.extra - 1] = Extra();
            continue;
        }
        rows_[kept++] = rows_[i];
    }
    rows_.resize(kept);
    compactIfWasted();
}

// Only the records move; their pointers and indexes stay right, so nothing is wasted. `order` must
// name each row exactly once.
void RowStore::reorder(std::vector<std::size_t>& order)
{
    reorderInPlace(rows_, order);
}

void RowStore::compactIfWasted()
{
    const std::size_t held = texts_.bytes() + maps_.size() * sizeof(std::size_t);
    // Rebuilds only when at least 1 MiB is wasted and that is at least half of what is held: with
    // 6 MiB held, from 3 MiB on. This keeps small stores from being copied again and again.
    if (wasted_ < (1u << 20) || wasted_ * 2 < held)
        return;
    RowStore fresh;
    fresh.rows_.reserve(rows_.size());
    // The views read this store while `fresh` copies them into its own, so the old storage must
    // last until the loop ends. Emptied slots and shared texts that no row names any more are left
    // behind.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        fresh.push_back(view(i));
    *this = std::move(fresh);
}

} // namespace library
