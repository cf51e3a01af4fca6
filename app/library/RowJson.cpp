// A row as one line of JSON, and the reading back of such a line for an
// import.
#include "CatalogueImpl.h"

#include <DemoScannerReport.h>
#include <platform/Platform.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <variant>

namespace library {

namespace {

std::string utcText(std::int64_t seconds)
{
    using namespace std::chrono;
    const sys_seconds time{seconds * 1s};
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

std::optional<std::int64_t> secondsOfUtcText(const std::string& text)
{
    int year = 0;
    unsigned month = 0, day = 0;
    int hours = 0, minutes = 0, seconds = 0;
    if (std::sscanf(text.c_str(), "%d-%u-%uT%d:%d:%dZ", &year, &month, &day, &hours, &minutes, &seconds) != 6)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok())
        return std::nullopt;
    return sys_days(date).time_since_epoch() / 1s + hours * 3600 + minutes * 60 + seconds;
}

// The JSON values an exported row holds: no nested objects.
struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<std::string>> value;
};

class Parser {
public:
    explicit Parser(const std::string& text)
        : text_(text)
    {
    }

    bool object(std::map<std::string, Value>& members)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return atEnd();
        do {
            std::string key;
            Value value;
            if (!string(key) || !take(':') || !anyValue(value))
                return false;
            members[key] = std::move(value);
        } while (take(','));
        return take('}') && atEnd();
    }

private:
    void blanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c)
    {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        blanks();
        return at_ == text_.size();
    }
    bool word(const char* literal)
    {
        blanks();
        const std::string_view expected(literal);
        if (text_.compare(at_, expected.size(), expected) != 0)
            return false;
        at_ += expected.size();
        return true;
    }
    bool hex4(unsigned& code)
    {
        if (at_ + 4 > text_.size())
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
    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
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
                    if (!(take('\\') && take('u') && hex4(low)) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                platform::appendUtf8(out, code);
                break;
            }
            default: out += escaped; break;
            }
        }
        return false;
    }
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
            value.value = std::move(text);
            return true;
        }
        if (c == '[') {
            ++at_;
            std::vector<std::string> items;
            if (take(']')) {
                value.value = std::move(items);
                return true;
            }
            do {
                std::string item;
                if (!string(item))
                    return false;
                items.push_back(std::move(item));
            } while (take(','));
            value.value = std::move(items);
            return take(']');
        }
        if (word("true")) {
            value.value = true;
            return true;
        }
        if (word("false")) {
            value.value = false;
            return true;
        }
        if (word("null")) {
            value.value = nullptr;
            return true;
        }
        std::size_t used = 0;
        try {
            value.value = std::stod(text_.substr(at_), &used);
        } catch (const std::exception&) {
            return false;
        }
        at_ += used;
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

std::string textOf(const std::map<std::string, Value>& members, const char* key)
{
    const auto found = members.find(key);
    if (found == members.end())
        return {};
    const auto* text = std::get_if<std::string>(&found->second.value);
    return text ? *text : std::string();
}

std::vector<std::string> listOf(const std::map<std::string, Value>& members, const char* key)
{
    const auto found = members.find(key);
    if (found == members.end())
        return {};
    const auto* list = std::get_if<std::vector<std::string>>(&found->second.value);
    return list ? *list : std::vector<std::string>();
}

std::optional<double> numberOf(const std::map<std::string, Value>& members, const char* key)
{
    const auto found = members.find(key);
    if (found == members.end())
        return std::nullopt;
    const auto* number = std::get_if<double>(&found->second.value);
    return number ? std::optional<double>(*number) : std::nullopt;
}

std::string jsonList(const std::vector<std::string>& items)
{
    std::string list;
    for (const std::string& item : items)
        list.append(list.empty() ? "" : ",").append(logic::jsonString(item));
    return "[" + list + "]";
}

} // namespace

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
        + "}";
}

bool parseRowJson(const std::string& line, DemoRow& row)
{
    std::map<std::string, Value> members;
    if (!Parser(line).object(members))
        return false;
    row = DemoRow();
    row.path = textOf(members, "path");
    if (row.path.empty())
        return false;
    row.name = fileNameOf(row.path);
    if (const auto size = numberOf(members, "size"); size && *size >= 0)
        row.size = static_cast<std::uint64_t>(*size);
    row.version = textOf(members, "version");
    row.mod = textOf(members, "mod");
    for (const std::string& name : listOf(members, "maps"))
        for (std::size_t map = 0; map < logic::kMapMarkers.size(); ++map)
            if (std::string_view(logic::kMapMarkers[map].displayName).substr(1) == name)
                row.maps.push_back(map);
    row.fingerprint = textOf(members, "fingerprint");
    const auto favourite = members.find("favourite");
    row.favourite = favourite != members.end() && std::holds_alternative<bool>(favourite->second.value)
        && std::get<bool>(favourite->second.value);
    row.tags = cleanTags(listOf(members, "tags"));
    row.note = textOf(members, "note");
    row.modified = secondsOfUtcText(textOf(members, "modified")).value_or(0);
    return true;
}

} // namespace library
