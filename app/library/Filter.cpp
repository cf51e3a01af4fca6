// The filter of the library's search field, and the sort of its columns.
#include "Catalogue.h"
#include "DemoScanner.h"

#include <platform/Platform.h>

#include <algorithm>
#include <functional>

namespace library {

namespace {

// The text with letter case folded: ASCII and the Latin-1 letters (É, À, Ç...).
std::string folded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        std::size_t length = platform::utf8Sequence(text, i, code);
        if (length == 0)
            length = 1;
        if (code >= 'A' && code <= 'Z') {
            out += static_cast<char>(code + 32);
        } else if (length == 2 && code >= 0xC0 && code <= 0xDE && code != 0xD7) {
            // Two bytes: 0xC3 then the letter, whose small form is 0x20 further.
            out += text[i];
            out += static_cast<char>(static_cast<unsigned char>(text[i + 1]) + 0x20);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

bool contains(const std::string& text, const std::string& foldedWord)
{
    return folded(text).find(foldedWord) != std::string::npos;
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

std::string folderOf(const DemoRow& row)
{
    return row.path.substr(0, row.path.size() - std::min(row.path.size(), row.name.size()));
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text.append(text.empty() ? "" : ", ").append(item);
    return text;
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
    case Column::Name: return {folded(row.name)};
    case Column::Folder: return {folded(folderOf(row))};
    case Column::Version: return {folded(row.version)};
    case Column::Mod: return {folded(logic::modName(row.mod))};
    case Column::Maps: return {folded(row.mapNames())};
    case Column::Size: return {{}, static_cast<std::int64_t>(row.size)};
    case Column::Date: return {{}, row.modified};
    case Column::State: return {{}, static_cast<int>(row.state)};
    case Column::Tags: return {folded(joined(row.tags))};
    case Column::Note: return {folded(row.note)};
    }
    return {};
}

} // namespace

struct Filter::Term {
    enum class Kind { Word, Version, Mod, Map, Tag, Favourite };
    Kind kind = Kind::Word;
    std::string value; // folded
};

Filter::Filter(std::string_view text)
{
    static const std::pair<const char*, Term::Kind> kPrefixes[] = {
        {"version:", Term::Kind::Version}, {"mod:", Term::Kind::Mod}, {"map:", Term::Kind::Map},
        {"tag:", Term::Kind::Tag},         {"fav:", Term::Kind::Favourite},
    };
    for (const std::string& word : words(text)) {
        Term term{Term::Kind::Word, folded(word)};
        for (const auto& [prefix, kind] : kPrefixes) {
            const std::string_view name(prefix);
            if (term.value.size() > name.size() && term.value.compare(0, name.size(), name) == 0) {
                const std::string value = term.value.substr(name.size());
                if (kind != Term::Kind::Favourite || value == "oui" || value == "non")
                    term = Term{kind, value};
                break;
            }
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

bool Filter::matches(const DemoRow& row) const
{
    const auto anyTag = [&](const std::function<bool(const std::string&)>& test) {
        return std::any_of(row.tags.begin(), row.tags.end(), [&](const std::string& tag) { return test(folded(tag)); });
    };
    for (const Term& term : terms_) {
        bool ok = false;
        switch (term.kind) {
        case Term::Kind::Word:
            ok = contains(row.name, term.value) || contains(row.mapNames(), term.value)
                || contains(logic::modName(row.mod), term.value) || contains(row.note, term.value)
                || anyTag([&](const std::string& tag) { return tag.find(term.value) != std::string::npos; });
            break;
        case Term::Kind::Version:
            ok = folded(row.version) == term.value;
            break;
        case Term::Kind::Mod:
            ok = folded(logic::modName(row.mod)) == term.value;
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
        if (const int texts = x.text.compare(y.text); texts != 0)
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
