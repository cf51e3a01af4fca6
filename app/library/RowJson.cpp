// A row as one line of JSON, and the reading back of such lines (or of the
// window's JSON array of them) for an import.
#include "CatalogueImpl.h"

#include <DemoScannerReport.h>
#include <platform/Platform.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <variant>

namespace library {

namespace {


// "2026-12-17T18:30:00Z" exactly, each field in its range.
std::optional<std::int64_t> secondsOfUtcText(std::string_view text)
{
    // The length and the separators are checked first, so that the fixed offsets used below lie
    // inside the text.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hours = field(11, 2), minutes = field(14, 2), seconds = field(17, 2);
    // The time of day is checked here, a leap second (60) being refused; date.ok() below refuses
    // what the calendar lacks, such as February 30.
    if (!year || !month || !day || !hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok())
        return std::nullopt;
    // Whole days since 1970 in seconds, plus the time of day: "1970-01-02T01:00:05Z" gives 86400 +
    // 3600 + 5 = 90005. Earlier dates are negative.
    return sys_days(date).time_since_epoch() / 1s + *hours * 3600 + *minutes * 60 + *seconds;
}

// The JSON values an exported row holds: no nested objects. A number out
// of a double's range is NaN, which every range check refuses.
using Value = std::variant<std::nullptr_t, bool, double, std::string, std::vector<std::string>>;
using Members = std::map<std::string, Value>;

// Reads JSON from a text in place, never past its end.
class Parser {
public:
    explicit Parser(std::string_view text)
        : text_(text)
    {
    }

    std::size_t at() const { return at_; }
    // Skips blanks before it answers, so a call also moves at() to the next character that counts;
    // readImport relies on this.
    bool atEnd()
    {
        blanks();
        return at_ == text_.size();
    }
    // Takes `c` after any blanks; when another character stands there, only the blanks are passed,
    // so that the caller can try something else.
    bool take(char c)
    {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Reads one object into `members`. On failure the position is wherever reading stopped and
    // `members` may already hold the first keys, so neither is a result to use.
    bool object(Members& members)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            std::string key;
            Value value;
            if (!string(key) || !take(':') || !anyValue(value))
                return false;
            // A key given twice keeps its last value.
            members[key] = std::move(value);
        } while (take(','));
        return take('}');
    }

private:
    void blanks()
    {
        while (at_ < text_.size()
               && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    // Moves only on a full match, which lets anyValue() try one literal after another. It skips no
    // blanks, as the second half of a surrogate pair must follow the first at once.
    bool word(std::string_view literal)
    {
        if (text_.substr(at_, literal.size()) != literal)
            return false;
        at_ += literal.size();
        return true;
    }
    bool digits()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > start;
    }
    // A JSON number, converted where it lies.
    bool number(double& value)
    {
        // The number's extent is found by hand first: from_chars would also take "inf" and "nan",
        // which are not JSON.
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        if (!digits())
            return false;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits())
                return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (!digits())
                return false;
        }
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        // `1e999` is well-formed but too large: as NaN it leaves the object readable, and the
        // refusal can name the member that is out of range.
        if (error == std::errc::result_out_of_range)
            value = std::numeric_limits<double>::quiet_NaN();
        else if (error != std::errc())
            return false;
        return end == text_.data() + at_;
    }
    bool hex4(unsigned& code)
    {
        if (text_.size() - at_ < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    // Reads a quoted string and appends its text to `out`, which the callers give empty. A string
    // without its closing quote fails.
    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        while (at_ < text_.size()) {
            // The plain run up to the next quote or backslash, in one piece.
            const std::size_t plain = text_.find_first_of("\"\\", at_);
            if (plain == std::string_view::npos)
                return false;
            out.append(text_.substr(at_, plain - at_));
            at_ = plain + 1;
            if (text_[plain] == '"')
                return true;
            if (at_ >= text_.size())
                return false;
            const char escaped = text_[at_++];
            switch (escaped) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned low = 0;
                    if (!(word("\\u") && hex4(low)) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                platform::appendUtf8(out, code);
                break;
            }
            default: out += escaped; break;
            }
        }
        return false;
    }
    // The first character or literal decides the type. An object as a value, or an array item that
    // is not a string, fails, and with it the whole object being read. Nothing here recurses, so
    // nested input cannot grow the stack.
    bool anyValue(Value& value)
    {
        blanks();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '"') {
            std::string text;
            if (!string(text))
                return false;
            value = std::move(text);
            return true;
        }
        if (c == '[') {
            ++at_;
            std::vector<std::string> items;
            if (!take(']')) {
                do {
                    std::string item;
                    if (!string(item))
                        return false;
                    items.push_back(std::move(item));
                } while (take(','));
                if (!take(']'))
                    return false;
            }
            value = std::move(items);
            return true;
        }
        if (word("true")) {
            value = true;
            return true;
        }
        if (word("false")) {
            value = false;
            return true;
        }
        if (word("null")) {
            value = nullptr;
            return true;
        }
        double number = 0;
        if (!this->number(number))
            return false;
        value = number;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The member's value when it is there with the type asked; `wrongType` set
// when it is there with another.
template <typename T>
const T* member(const Members& members, const char* key, bool& wrongType)
{
    // An absent key returns null without touching `wrongType`, so that optional members can be
    // left out.
    const auto found = members.find(key);
    if (found == members.end())
        return nullptr;
    const T* value = std::get_if<T>(&found->second);
    // Once set, the flag stays set, so that one test can cover several members. A JSON `null`
    // counts as a wrong type too, as no caller asks for it.
    wrongType = wrongType || !value;
    return value;
}

// Largest size taken: every integer up to it is exact in a double.
constexpr double kLargestSize = 9007199254740992.0; // 2^53

// The object's row, or why it cannot be imported.
std::string rowOfObject(const Members& members, DemoRow& row)
{
    // The row is filled member by member, so a refused one may still hold its path and what was
    // read before the refusal. Keys not asked for here, such as "state", are ignored. An empty
    // result means that the row can be imported.
    bool wrongType = false;
    const std::string* path = member<std::string>(members, "path", wrongType);
    if (!path || path->empty())
        return "pas de chemin (« path »)";
    row.path = *path;
    row.name = fileNameOf(row.path);
    if (const double* size = member<double>(members, "size", wrongType)) {
        // Written so that NaN fails too.
        if (!(*size >= 0 && *size <= kLargestSize && *size == std::floor(*size)))
            return "taille (« size ») hors limites";
        row.size = static_cast<std::uint64_t>(*size);
    }
    if (wrongType)
        return "taille (« size ») qui n'est pas un nombre";
    if (const std::string* modified = member<std::string>(members, "modified", wrongType)) {
        const auto seconds = secondsOfUtcText(*modified);
        if (!seconds)
            return "date (« modified ») illisible : " + modified->substr(0, 40);
        row.modified = *seconds;
    }
    if (const std::string* fingerprint = member<std::string>(members, "fingerprint", wrongType))
        row.fingerprint = *fingerprint;
    if (const bool* favourite = member<bool>(members, "favourite", wrongType))
        row.favourite = *favourite;
    if (const auto* tags = member<std::vector<std::string>>(members, "tags", wrongType))
        row.tags = cleanTags(*tags);
    if (const std::string* note = member<std::string>(members, "note", wrongType))
        row.note = *note;
    // One test serves the last five members, which is why the message names them all.
    if (wrongType)
        return "une valeur n'a pas le type attendu (« modified », « fingerprint », « favourite », « tags » ou « note »)";
    return {};
}

constexpr const char* kNoObject = "pas un objet JSON de démo";

// The object where the parser stands; `readable` false when its JSON is not.
ImportedRow importedRow(Parser& parser, std::size_t line, bool& readable)
{
    ImportedRow imported;
    imported.line = line;
    Members members;
    readable = parser.object(members);
    imported.refusal = readable ? rowOfObject(members, imported.row) : kNoObject;
    return imported;
}

std::string jsonList(const std::vector<std::string>& items)
{
    std::string list;
    for (const std::string& item : items)
        list.append(list.empty() ? "" : ",").append(logic::jsonString(item));
    return "[" + list + "]";
}

} // namespace

// The inverse of secondsOfUtcText for the years 0 to 9999; outside them the text is no longer one
// that function reads.
std::string utcText(std::int64_t seconds)
{
    using namespace std::chrono;
    const sys_seconds time{seconds * 1s};
    // Rounding down, not towards zero, keeps the time of day positive before 1970: -1 falls on the
    // day before the epoch at 23:59:59, "1969-12-31T23:59:59Z".
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string demoRowJson(const DemoRow& row)
{
    logic::DemoScan scan;
    scan.version = row.version;
    scan.mod = row.mod;
    scan.maps = row.maps;
    std::string json = logic::demoReportJson(row.path, row.size, scan);
    json.pop_back(); // the closing brace: the catalogue's own keys follow
    return json + ",\"state\":" + logic::jsonString(stateKey(row.state))
        + ",\"fingerprint\":" + logic::jsonString(row.fingerprint)
        + ",\"favourite\":" + (row.favourite ? "true" : "false") + ",\"tags\":" + jsonList(row.tags)
        + ",\"note\":" + logic::jsonString(row.note) + ",\"modified\":" + logic::jsonString(utcText(row.modified))
        + (row.archive.empty() ? std::string() : archiveEntryJson(row.archive, row.entry)) + "}";
}

// The text starts with a comma, so it can only follow another member of an object already begun;
// demoRowJson adds it only for a row with an archive.
std::string archiveEntryJson(const std::string& archive, const std::string& entry)
{
    return ",\"archive\":" + logic::jsonString(archive) + ",\"entry\":" + logic::jsonString(entry);
}

// Takes the whole stream into memory, since the parser works on a text in place. The first
// character that is not blank picks the layout: `[` for one array, anything else for one object
// per line. Blanks alone give no rows. Refused objects are returned as well, with their line and
// the reason.
std::vector<ImportedRow> readImport(std::istream& in)
{
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string_view all(text);
    // A UTF-8 byte order mark is no blank and would hide a leading `[`.
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
        all.remove_prefix(3);
    std::vector<ImportedRow> rows;
    const std::size_t first = all.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return rows;

    if (all[first] != '[') {
        // One object per line; a line that is not one is refused alone.
        std::size_t line = 0;
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\n', start);
            if (end == std::string_view::npos)
                end = all.size();
            // Blank lines are counted though they give no row, so that the number is the one an
            // editor shows.
            ++line;
            Parser parser(all.substr(start, end - start));
            start = end + 1;
            // The carriage return left by a CRLF line end counts as blank.
            if (parser.atEnd())
                continue;
            bool readable = false;
            ImportedRow row = importedRow(parser, line, readable);
            if (readable && !parser.atEnd())
                row.refusal = kNoObject;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // One array of objects, laid out on any number of lines.
    Parser parser(all);
    std::size_t line = 1;
    std::size_t counted = 0; // where `line` was counted up to
    const auto lineAt = [&](std::size_t at) {
        for (; counted < at && counted < all.size(); ++counted)
            line += all[counted] == '\n';
        return line;
    };
    parser.take('[');
    if (parser.take(']') && parser.atEnd())
        return rows;
    do {
        parser.atEnd(); // skips the blanks before the object
        bool readable = false;
        ImportedRow row = importedRow(parser, lineAt(parser.at()), readable);
        // After broken JSON there is no sure place where the next object starts, so reading stops
        // and the rows before it are kept. An object refused only for its values does not stop it.
        if (!readable)
            row.refusal = "JSON illisible ; la suite du fichier n'est pas lue";
        rows.push_back(std::move(row));
        if (!readable)
            return rows;
    } while (parser.take(','));
    // An extra row without a path reports the bad ending. Blanks have been passed by then, so its
    // line is that of the unexpected character, or of the text's end.
    if (!parser.take(']') || !parser.atEnd()) {
        ImportedRow end;
        end.line = lineAt(parser.at());
        end.refusal = "fin du tableau JSON illisible ; la suite du fichier n'est pas lue";
        rows.push_back(std::move(end));
    }
    return rows;
}

} // namespace library
