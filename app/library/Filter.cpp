// The filter of the library's search field, and the sort of its columns.
#include "CatalogueImpl.h"
#include "DemoScanner.h"
#include "InPlaceOrder.h"
#include "RowText.h"

#include <platform/Platform.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace library {

namespace {

// The small base letter of a Latin-1 or Latin Extended-A letter (é, Ç,
// Ł...); 0 for any other character. "æ", "œ", "ß", "þ" and "ĳ" give two
// letters: the second goes to `second`.
char baseLetter(char32_t code, char& second)
{
    // From U+00C0 and from U+0100, by code point; '-' is no letter (× and ÷).
    static constexpr std::string_view kLatin1 = "aaaaaaaceeeeiiiidnooooo-ouuuuytsaaaaaaaceeeeiiiidnooooo-ouuuuyty";
    static constexpr std::string_view kExtendedA =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrsss"
        "sssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    static_assert(kLatin1.size() == 0x40 && kExtendedA.size() == 0x80);
    second = 0;
    char base = 0;
    if (code >= 0xC0 && code < 0x100)
        base = kLatin1[code - 0xC0];
    else if (code >= 0x100 && code < 0x180)
        base = kExtendedA[code - 0x100];
    switch (code) {
    case 0xC6: case 0xE6: case 0x152: case 0x153: second = 'e'; break; // Æ æ Œ œ
    case 0xDE: case 0xFE: second = 'h'; break;                          // Þ þ
    case 0xDF: second = 's'; break;                                     // ß
    case 0x132: case 0x133: second = 'j'; break;                        // Ĳ ĳ
    default: break;
    }
    return base == '-' ? 0 : base;
}

// Appends searchFolded(text) to `out`.
void appendFolded(std::string_view text, std::string& out)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            ++i;
            continue;
        }
        char32_t code = 0;
        std::size_t length = platform::utf8Sequence(text, i, code);
        if (length == 0)
            length = 1;
        char second = 0;
        if (const char base = baseLetter(code, second); base != 0) {
            out += base;
            if (second != 0)
                out += second;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

// searchFolded into `out`, whose storage is kept: the filter folds every
// row's texts at each keystroke.
void foldInto(std::string_view text, std::string& out)
{
    out.clear();
    appendFolded(text, out);
}

} // namespace

std::string searchFolded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendFolded(text, out);
    return out;
}

namespace {

bool contains(std::string_view text, std::string_view foldedWord)
{
    thread_local std::string folded;
    foldInto(text, folded);
    return folded.find(foldedWord) != std::string::npos;
}

// The row's map names one after the other, as DemoRow::mapNames() gives
// them, in `out`'s kept storage.
std::string_view mapNamesInto(const RowView& row, std::string& out)
{
    out.clear();
    for (const std::size_t map : row.maps)
        if (map < logic::kMapMarkers.size())
            out += logic::kMapMarkers[map].displayName;
    return out;
}

// The mod as the launcher shows it (logic::modName), without a copy.
std::string_view modNameOf(const RowView& row)
{
    return row.mod.empty() ? std::string_view("Base") : row.mod;
}

// The words of the filter text: blanks separate them, double quotes group.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> found;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any)
                found.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        found.push_back(word);
    return found;
}

// The folder as a player names it: the root's own name, then the folders
// below it ("demos/base/clan" for a root ".../demos"); the whole folder
// when the row lies below no root. A demo inside an archive: the archive's
// folder so, then its entryFolder ("demos/2008/tournoi.zip › finale"), made
// in `made`.
std::string_view folderBelowRootOf(const RowView& row, std::string& made)
{
    const bool inArchive = !row.archive.empty();
    const std::string_view folder =
        inArchive ? row.archive.substr(0, row.archive.size() - fileNameOf(row.archive).size()) : folderOf(row);
    std::string_view below = folder;
    if (!row.root.empty() && folder.compare(0, row.root.size(), row.root) == 0) {
        std::size_t start = row.root.size();
        while (start > 0 && !isPathSeparator(row.root[start - 1]))
            --start;
        below = folder.substr(start);
    }
    if (!inArchive)
        return below;
    made.assign(below);
    made += entryFolder(row);
    return made;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares texts as a player reads them: a run of digits is one number, so
// that "demo_9" comes before "demo_10" (and "demo_010" ties with "demo_10"
// only in value: the shorter spelling comes first).
int naturalCompare(std::string_view a, std::string_view b)
{
    // The texts' common beginning decides nothing, but for a number that
    // goes on past it: the comparison starts at the first digit of that one.
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t same = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + shorter, b.begin()).first - a.begin());
    while (same > 0 && isDigit(a[same - 1]))
        --same;
    std::size_t i = same, j = same;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t startA = i, startB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            std::string_view x = a.substr(startA, i - startA), y = b.substr(startB, j - startB);
            const std::string_view allX = x, allY = y;
            while (x.size() > 1 && x.front() == '0')
                x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0')
                y.remove_prefix(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int digits = x.compare(y); digits != 0)
                return digits;
            if (allX.size() != allY.size())
                return allX.size() < allY.size() ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// What a row sorts by in a column: its folded text, kept with every other
// row's in one arena, or a number; then its path.
struct SortKey {
    std::size_t begin = 0;
    std::size_t size = 0;
    std::int64_t number = 0;
    // Where ties go: with the key, so that the sort need not reach the row.
    std::string_view path;
};

// The row's key in `column`; its text goes at the end of `arena`.
SortKey sortKey(Column column, const RowView& row, std::string& arena)
{
    SortKey key;
    key.begin = arena.size();
    key.path = row.path;
    thread_local std::string maps;
    switch (column) {
    case Column::Favourite: key.number = row.favourite ? 1 : 0; break;
    case Column::Name: appendFolded(row.name, arena); break;
    case Column::Folder: appendFolded(folderOf(row), arena); break;
    case Column::Version: appendFolded(row.version, arena); break;
    case Column::Mod: appendFolded(modNameOf(row), arena); break;
    case Column::Maps: appendFolded(mapNamesInto(row, maps), arena); break;
    case Column::Size: key.number = static_cast<std::int64_t>(row.size); break;
    case Column::Date: key.number = row.modified; break;
    case Column::State: key.number = static_cast<int>(row.state); break;
    case Column::Tags:
        // The tags as the table shows them, joined by ", ", which folding leaves as it is.
        for (const std::string& tag : row.tags) {
            if (arena.size() > key.begin)
                arena += ", ";
            appendFolded(tag, arena);
        }
        break;
    case Column::Note: appendFolded(row.note, arena); break;
    }
    key.size = arena.size() - key.begin;
    return key;
}

// Puts in each key's number the rank of its text among the keys' texts, and
// lets the text go: rows that share one (a folder, a version, a mod) are
// then told apart by numbers, and each distinct text is compared once.
void rankTexts(std::vector<SortKey>& keys, std::string_view arena)
{
    std::unordered_map<std::string_view, std::uint32_t> idOfText;
    idOfText.reserve(keys.size());
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t> idOfKey;
    idOfKey.reserve(keys.size());
    for (const SortKey& key : keys) {
        const auto [place, added] =
            idOfText.try_emplace(arena.substr(key.begin, key.size), static_cast<std::uint32_t>(texts.size()));
        if (added)
            texts.push_back(place->first);
        idOfKey.push_back(place->second);
    }
    std::vector<std::uint32_t> byText(texts.size());
    for (std::size_t i = 0; i < byText.size(); ++i)
        byText[i] = static_cast<std::uint32_t>(i);
    std::sort(byText.begin(), byText.end(),
              [&](std::uint32_t a, std::uint32_t b) { return naturalCompare(texts[a], texts[b]) < 0; });
    std::vector<std::int64_t> rankOfText(texts.size());
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && naturalCompare(texts[byText[i - 1]], texts[byText[i]]) != 0)
            ++rank;
        rankOfText[byText[i]] = rank;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i].number = rankOfText[idOfKey[i]];
        keys[i].size = 0;
    }
}

} // namespace

struct Filter::Term {
    enum class Kind { Word, Version, Mod, Map, Tag, Favourite, Folder, State, Copy };
    Kind kind = Kind::Word;
    std::string value; // folded
};

Filter::Filter(std::string_view text)
{
    struct Prefix {
        const char* name; // folded
        Term::Kind kind;
        bool yesOrNo;
    };
    static const Prefix kPrefixes[] = {
        {"version:", Term::Kind::Version, false}, {"mod:", Term::Kind::Mod, false},
        {"map:", Term::Kind::Map, false},         {"tag:", Term::Kind::Tag, false},
        {"fav:", Term::Kind::Favourite, true},    {"dossier:", Term::Kind::Folder, false},
        {"etat:", Term::Kind::State, false},      {"doublon:", Term::Kind::Copy, true},
    };
    for (const std::string& word : words(text)) {
        Term term{Term::Kind::Word, searchFolded(word)};
        for (const Prefix& prefix : kPrefixes) {
            const std::string_view name(prefix.name);
            if (term.value.compare(0, name.size(), name) != 0)
                continue;
            const std::string value = term.value.substr(name.size());
            // What is not understood stays a word, which matches where the
            // text is; the problem says why it is no term.
            if (value.empty())
                problem_ = "« " + word.substr(0, word.find(':') + 1) + " » attend une valeur";
            else if (prefix.yesOrNo && value != "oui" && value != "non")
                problem_ = "« " + word.substr(0, word.find(':') + 1) + " » attend oui ou non";
            else
                term = Term{prefix.kind, value};
            break;
        }
        terms_.push_back(std::move(term));
    }
}

Filter::~Filter() = default;
Filter::Filter(const Filter&) = default;
Filter& Filter::operator=(const Filter&) = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

bool Filter::empty() const
{
    return terms_.empty();
}

const std::string& Filter::problem() const
{
    return problem_;
}

void Filter::setCopies(std::shared_ptr<const TextSet> fingerprintsWithCopies)
{
    copies_ = std::move(fingerprintsWithCopies);
}

const char* stateName(DemoState state)
{
    switch (state) {
    case DemoState::Playable: return "jouable";
    case DemoState::OtherVersion: return "autre version";
    case DemoState::NoVersion: return "version inconnue";
    case DemoState::Unreadable: return "illisible";
    case DemoState::Offline: return "hors ligne";
    case DemoState::Absent: return "absent";
    }
    return "";
}

bool Filter::matches(const RowView& row) const
{
    const auto anyTag = [&](const auto& test) {
        thread_local std::string folded;
        return std::any_of(row.tags.begin(), row.tags.end(), [&](const std::string& tag) {
            foldInto(tag, folded);
            return test(folded);
        });
    };
    thread_local std::string maps;
    thread_local std::string folder;
    for (const Term& term : terms_) {
        bool ok = false;
        switch (term.kind) {
        case Term::Kind::Word:
            ok = contains(row.name, term.value) || contains(mapNamesInto(row, maps), term.value)
                || contains(modNameOf(row), term.value) || contains(row.note, term.value)
                || anyTag([&](const std::string& tag) { return tag.find(term.value) != std::string::npos; })
                || contains(folderBelowRootOf(row, folder), term.value) || contains(stateName(row.state), term.value);
            break;
        case Term::Kind::Version:
            ok = searchFolded(row.version) == term.value;
            break;
        case Term::Kind::Mod:
            ok = searchFolded(modNameOf(row)) == term.value;
            break;
        case Term::Kind::Map:
            ok = contains(mapNamesInto(row, maps), term.value);
            break;
        case Term::Kind::Tag:
            ok = anyTag([&](const std::string& tag) { return tag == term.value; });
            break;
        case Term::Kind::Favourite:
            ok = row.favourite == (term.value == "oui");
            break;
        case Term::Kind::Folder:
            ok = contains(folderBelowRootOf(row, folder), term.value);
            break;
        case Term::Kind::State:
            // "etat:hors" and "etat:\"hors ligne\"" alike: the state's name begins so.
            ok = searchFolded(stateName(row.state)).compare(0, term.value.size(), term.value) == 0;
            break;
        case Term::Kind::Copy: {
            const bool hasCopy = copies_ && !row.fingerprint.empty() && copies_->count(row.fingerprint) != 0;
            ok = hasCopy == (term.value == "oui");
            break;
        }
        }
        if (!ok)
            return false;
    }
    return true;
}

namespace {

// The order of `count` rows, each seen through viewOf(i), sorted by a
// column: order[i] is the row that goes at i.
template <typename ViewOf>
std::vector<std::size_t> sortOrder(std::size_t count, const ViewOf& viewOf, Column column, bool ascending)
{
    // Each row's key is made once, not at every comparison: folding texts
    // there made a sort of 10,000 rows several times slower. The texts share
    // one arena instead of a string each.
    std::string arena;
    std::vector<SortKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(sortKey(column, viewOf(i), arena));
    // Names are nearly all different: ranking them would cost more than the
    // comparisons it saves.
    if (!arena.empty() && column != Column::Name)
        rankTexts(keys, arena);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto textOf = [&](const SortKey& key) { return std::string_view(arena).substr(key.begin, key.size); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const SortKey& x = keys[a];
        const SortKey& y = keys[b];
        if (x.number != y.number)
            return ascending ? x.number < y.number : x.number > y.number;
        if (const int texts = naturalCompare(textOf(x), textOf(y)); texts != 0)
            return ascending ? texts < 0 : texts > 0;
        return x.path < y.path;
    });
    return order;
}

} // namespace

void sortRows(std::vector<DemoRow>& rows, Column column, bool ascending)
{
    std::vector<std::size_t> order =
        sortOrder(rows.size(), [&](std::size_t i) { return RowView(rows[i]); }, column, ascending);
    reorderInPlace(rows, order);
}

void sortRows(RowStore& rows, Column column, bool ascending)
{
    std::vector<std::size_t> order =
        sortOrder(rows.size(), [&](std::size_t i) { return rows.view(i); }, column, ascending);
    rows.reorder(order);
}

} // namespace library
