// The filter of the library's search field, and the sort of its columns.
#include "CatalogueImpl.h"
#include "DemoScanner.h"
#include "RowText.h"

#include <platform/Platform.h>

#include <algorithm>
#include <functional>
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

} // namespace

std::string searchFolded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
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
    return out;
}

namespace {

bool contains(const std::string& text, const std::string& foldedWord)
{
    return searchFolded(text).find(foldedWord) != std::string::npos;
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
// folder so, then its entryFolder ("demos/2008/tournoi.zip › finale").
std::string folderBelowRootOf(const DemoRow& row)
{
    const bool inArchive = !row.archive.empty();
    const std::string folder =
        inArchive ? row.archive.substr(0, row.archive.size() - fileNameOf(row.archive).size()) : folderOf(row);
    const std::string inside = inArchive ? entryFolder(row) : std::string();
    if (row.root.empty() || folder.compare(0, row.root.size(), row.root) != 0)
        return folder + inside;
    std::size_t start = row.root.size();
    while (start > 0 && !isPathSeparator(row.root[start - 1]))
        --start;
    return folder.substr(start) + inside;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text.append(text.empty() ? "" : ", ").append(item);
    return text;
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
    std::size_t i = 0, j = 0;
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

// What a row sorts by in a column: folded text, or a number.
struct SortKey {
    std::string text;
    std::int64_t number = 0;
};

SortKey sortKey(Column column, const DemoRow& row)
{
    switch (column) {
    case Column::Favourite: return {{}, row.favourite ? 1 : 0};
    case Column::Name: return {searchFolded(row.name)};
    case Column::Folder: return {searchFolded(folderOf(row))};
    case Column::Version: return {searchFolded(row.version)};
    case Column::Mod: return {searchFolded(logic::modName(row.mod))};
    case Column::Maps: return {searchFolded(row.mapNames())};
    case Column::Size: return {{}, static_cast<std::int64_t>(row.size)};
    case Column::Date: return {{}, row.modified};
    case Column::State: return {{}, static_cast<int>(row.state)};
    case Column::Tags: return {searchFolded(joined(row.tags))};
    case Column::Note: return {searchFolded(row.note)};
    }
    return {};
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

void Filter::setCopies(std::shared_ptr<const std::unordered_set<std::string>> fingerprintsWithCopies)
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

bool Filter::matches(const DemoRow& row) const
{
    const auto anyTag = [&](const std::function<bool(const std::string&)>& test) {
        return std::any_of(row.tags.begin(), row.tags.end(), [&](const std::string& tag) { return test(searchFolded(tag)); });
    };
    for (const Term& term : terms_) {
        bool ok = false;
        switch (term.kind) {
        case Term::Kind::Word:
            ok = contains(row.name, term.value) || contains(row.mapNames(), term.value)
                || contains(logic::modName(row.mod), term.value) || contains(row.note, term.value)
                || anyTag([&](const std::string& tag) { return tag.find(term.value) != std::string::npos; })
                || contains(folderBelowRootOf(row), term.value) || contains(stateName(row.state), term.value);
            break;
        case Term::Kind::Version:
            ok = searchFolded(row.version) == term.value;
            break;
        case Term::Kind::Mod:
            ok = searchFolded(logic::modName(row.mod)) == term.value;
            break;
        case Term::Kind::Map:
            ok = contains(row.mapNames(), term.value);
            break;
        case Term::Kind::Tag:
            ok = anyTag([&](const std::string& tag) { return tag == term.value; });
            break;
        case Term::Kind::Favourite:
            ok = row.favourite == (term.value == "oui");
            break;
        case Term::Kind::Folder:
            ok = contains(folderBelowRootOf(row), term.value);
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

void sortRows(std::vector<DemoRow>& rows, Column column, bool ascending)
{
    // Each row's key is made once, not at every comparison: folding texts
    // there made a sort of 10,000 rows several times slower.
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    for (const DemoRow& row : rows)
        keys.push_back(sortKey(column, row));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const SortKey& x = keys[a];
        const SortKey& y = keys[b];
        if (x.number != y.number)
            return ascending ? x.number < y.number : x.number > y.number;
        if (const int texts = naturalCompare(x.text, y.text); texts != 0)
            return ascending ? texts < 0 : texts > 0;
        return rows[a].path < rows[b].path;
    });
    std::vector<DemoRow> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace library
