// The filter of the library's search field, and the sort of its columns.
#include "Catalogue.h"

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

// -1, 0 or 1 as `a` sorts before, with or after `b`.
template <typename T>
int order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareText(const std::string& a, const std::string& b)
{
    return order(folded(a), folded(b));
}

int compareBy(Column column, const DemoRow& a, const DemoRow& b)
{
    switch (column) {
    case Column::Favourite: return order(a.favourite, b.favourite);
    case Column::Name: return compareText(a.name, b.name);
    case Column::Folder: return compareText(folderOf(a), folderOf(b));
    case Column::Version: return compareText(a.version, b.version);
    case Column::Mod: return compareText(a.mod, b.mod);
    case Column::Maps: return compareText(a.mapNames(), b.mapNames());
    case Column::Size: return order(a.size, b.size);
    case Column::Date: return order(a.modified, b.modified);
    case Column::State: return order(static_cast<int>(a.state), static_cast<int>(b.state));
    case Column::Tags: return compareText(joined(a.tags), joined(b.tags));
    case Column::Note: return compareText(a.note, b.note);
    }
    return 0;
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
                || contains(row.mod, term.value) || contains(row.note, term.value)
                || anyTag([&](const std::string& tag) { return tag.find(term.value) != std::string::npos; });
            break;
        case Term::Kind::Version:
            ok = folded(row.version) == term.value;
            break;
        case Term::Kind::Mod:
            ok = folded(row.mod) == term.value;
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
    std::sort(rows.begin(), rows.end(), [](const DemoRow& a, const DemoRow& b) { return a.path < b.path; });
    std::stable_sort(rows.begin(), rows.end(), [&](const DemoRow& a, const DemoRow& b) {
        const int comparison = compareBy(column, a, b);
        return ascending ? comparison < 0 : comparison > 0;
    });
}

} // namespace library
