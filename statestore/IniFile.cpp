/*
 * Parses an INI file into ordered sections and lines, answers typed reads from memory and writes
 * the whole back. The constructor fills preamble_ and sections_; a line that is not key=value is
 * kept under an empty key, so that text() can put it back in its place. Keyed reads go through
 * findEntry, and typed writes end in writeString, which checks names and value before it changes
 * anything. Changes reach the disk only in save(), which hands text() to platform::replaceFile.
 */
#include "IniFile.h"

#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace statestore {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

bool sameName(const std::string& a, const std::string& b)
{
    // Taking both end iterators makes names of different length unequal. The casts are needed
    // because tolower is undefined for negative char values, which UTF-8 bytes can be.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool fitsOneLine(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

// Refuses names that would not read back as written. The constructor trims names, so "a " would
// return as "a", and a line such as "[a]=1" would be taken for a section header.
void checkName(const std::string& name, const char* forbidden, const char* what)
{
    if (trimmed(name).empty() || trimmed(name) != name || !fitsOneLine(name) ||
        name.find_first_of(forbidden) != std::string::npos)
        throw IniError(std::string("invalid INI ") + what + " name: \"" + name + "\"");
}

// Parses a whole integer: optional blanks around, an optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x". Hexadecimal takes
// up to 32 bits and wraps into the signed range ("$FFFFFFFF" is -1).
bool parseInteger(const std::string& text, int& result)
{
    const std::string s = trimmed(text);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+'))
        negative = s[pos++] == '-';
    int base = 10;
    if (pos < s.size() && s[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // A sign or prefix with nothing behind it, such as "-" or "$", is not a number; the size test
    // must come first to keep s[pos] in range.
    if (pos == s.size() || !std::isxdigit(static_cast<unsigned char>(s[pos])))
        return false;
    unsigned long long magnitude = 0;
    const char* end = s.data() + s.size();
    const auto [stop, error] = std::from_chars(s.data() + pos, end, magnitude, base);
    // Trailing text such as "12px" stops the scan early, and a number too large for the type sets
    // the error.
    if (error != std::errc() || stop != end)
        return false;
    long long value;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return false;
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    } else {
        // One more than INT32_MAX is let through because "-2147483648" is valid; without the minus
        // the range check below refuses it. That check also refuses "-$80000000", whose wrapped
        // value negates to 2147483648.
        if (magnitude > 2147483648ull)
            return false;
        value = static_cast<long long>(magnitude);
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    result = static_cast<int>(value);
    return true;
}

// Reads at most maxDigits digits from pos and leaves pos behind them, even on failure. With limits
// 1 and 2, "123/" gives 12 and leaves the "3", on which the caller's expect('/') then fails.
bool parseFixedDigits(const std::string& text, std::size_t& pos, std::size_t minDigits,
                      std::size_t maxDigits, int& value)
{
    std::size_t digits = 0;
    value = 0;
    while (pos < text.size() && digits < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos++] - '0');
        ++digits;
    }
    return digits >= minDigits;
}

bool expect(const std::string& text, std::size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The month must be 1 to 12, since it indexes the table. Century years are leap only when
// divisible by 400: 2000 has a 29 February, 1900 has not.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::string formatDateTime(const IniDateTime& value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", value.day, value.month,
                  value.year, value.hour, value.minute, value.second);
    return text;
}

IniDateTime parseDateTime(const std::string& text)
{
    IniDateTime result;
    std::size_t pos = 0;
    bool ok = parseFixedDigits(text, pos, 1, 2, result.day) && expect(text, pos, '/') &&
              parseFixedDigits(text, pos, 1, 2, result.month) && expect(text, pos, '/') &&
              parseFixedDigits(text, pos, 4, 4, result.year);
    result.hour = result.minute = result.second = 0;
    // A date alone means midnight. Once anything follows it, hour and minute are both required:
    // "01/02/2024 7:05" gives 07:05:00, while a lone trailing blank fails.
    if (ok && pos < text.size()) {
        ok = expect(text, pos, ' ') && parseFixedDigits(text, pos, 1, 2, result.hour) &&
             expect(text, pos, ':') && parseFixedDigits(text, pos, 2, 2, result.minute);
        if (ok && pos < text.size())
            ok = expect(text, pos, ':') && parseFixedDigits(text, pos, 2, 2, result.second);
    }
    // The month range is tested before daysInMonth uses it. "29/02/2023" gets as far as the day
    // test and fails there, 29 being more than 28.
    ok = ok && pos == text.size() && result.year >= 1 && result.month >= 1 &&
         result.month <= 12 && result.day >= 1 &&
         result.day <= daysInMonth(result.year, result.month) && result.hour < 24 &&
         result.minute < 60 && result.second < 60;
    if (!ok)
        throw IniError("\"" + text + "\" is not a valid date and time");
    return result;
}

IniFile::IniFile(std::string path) : path_(std::move(path))
{
    const fs::path file = platform::fsPath(path_);
    std::error_code error;
    const auto status = fs::status(file, error);
    // Tested before the error code, because status() may set that for a missing file too, and a
    // missing file must not throw.
    if (status.type() == fs::file_type::not_found)
        return;
    if (error || status.type() != fs::file_type::regular)
        throw IniError("cannot read " + path_);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // For an empty file this sets the failbit of content, not of in, so the test below passes and
    // the file simply has no sections.
    content << in.rdbuf();
    if (!in)
        throw IniError("cannot read " + path_);

    std::string all = content.str();
    while (all.starts_with("\xEF\xBB\xBF"))
        all.erase(0, 3);
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        // A value never holds a line break: writeString refuses one.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string bare = trimmed(line);
        const auto close = bare.find(']');
        // The first "]" ends the name and anything behind it is dropped: "[a] x" opens section
        // "a". A "[" without "]" falls through and is kept as an ordinary line.
        if (!bare.empty() && bare.front() == '[' && close != std::string::npos) {
            sections_.push_back({trimmed(bare.substr(1, close - 1)), {}});
            continue;
        }
        // Only the first "=" separates, so "a=b=c" is key "a" with value "b=c". "a = 1" gives key
        // "a" and value " 1", as only the key is trimmed. A line without "=", or with nothing
        // before it, keeps its whole text as the value.
        const auto equals = line.find('=');
        Entry entry{equals == std::string::npos ? std::string() : trimmed(line.substr(0, equals)),
                    line};
        if (!entry.key.empty())
            entry.value = line.substr(equals + 1);
        // Lines ahead of the first section are kept for text() only; no lookup searches them, even
        // when they look like key=value.
        if (sections_.empty())
            preamble_.push_back(line);
        else
            sections_.back().entries.push_back(std::move(entry));
    }
}

const IniFile::Section* IniFile::findSection(const std::string& name) const
{
    // When a name occurs twice, the first section wins for reads and writes alike.
    for (const Section& section : sections_)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const std::string& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const IniFile::Entry* IniFile::findEntry(const std::string& section, const std::string& key) const
{
    const Section* found = findSection(section);
    // An empty key would otherwise match the first comment or blank line, since those are stored
    // with an empty key.
    if (!found || key.empty())
        return nullptr;
    for (const Entry& entry : found->entries)
        if (sameName(entry.key, key))
            return &entry;
    return nullptr;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    const Entry* entry = findEntry(section, key);
    return entry ? entry->value : defaultValue;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value)
{
    checkName(section, "[]", "section");
    checkName(key, "=[", "key");
    if (!fitsOneLine(value))
        throw IniError("a value of key \"" + key + "\" spans several lines");
    Section* target = findSection(section);
    if (!target) {
        sections_.push_back({section, {}});
        target = &sections_.back();
    }
    // Set even when the new value equals the old one.
    modified_ = true;
    // Replaces the first match, the same one findEntry returns, so a later duplicate stays hidden.
    for (Entry& entry : target->entries) {
        if (sameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    // After the last key, so that blank lines closing the section stay last.
    auto place = target->entries.end();
    // Steps back over blank lines only. With "a=1", "; note" and two blank lines, the new key
    // lands after the note, which is not blank and stops the walk.
    while (place != target->entries.begin() && std::prev(place)->key.empty() &&
           trimmed(std::prev(place)->value).empty())
        --place;
    target->entries.insert(place, {key, value});
}

int IniFile::readInteger(const std::string& section, const std::string& key,
                         int defaultValue) const
{
    const Entry* entry = findEntry(section, key);
    int value;
    // value is set only when parsing succeeds, so && must guard its use.
    return entry && parseInteger(entry->value, value) ? value : defaultValue;
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value)
{
    writeString(section, key, std::to_string(value));
}

bool IniFile::readBool(const std::string& section, const std::string& key,
                       bool defaultValue) const
{
    // Any nonzero integer is true, so "2" reads as true; the word "true" is no integer and gives
    // the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

IniDateTime IniFile::readDateTime(const std::string& section, const std::string& key,
                                  const IniDateTime& defaultValue) const
{
    const Entry* entry = findEntry(section, key);
    return entry ? parseDateTime(entry->value) : defaultValue;
}

void IniFile::writeDateTime(const std::string& section, const std::string& key,
                            const IniDateTime& value)
{
    writeString(section, key, formatDateTime(value));
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const
{
    return findEntry(section, key) != nullptr;
}

bool IniFile::sectionExists(const std::string& section) const
{
    const Section* found = findSection(section);
    return found && std::any_of(found->entries.begin(), found->entries.end(),
                                [](const Entry& entry) { return !entry.key.empty(); });
}

void IniFile::eraseSection(const std::string& section)
{
    const auto before = sections_.size();
    // Removes every section of that name, not just the first, so no duplicate comes into view
    // afterwards.
    std::erase_if(sections_, [&](const Section& s) { return sameName(s.name, section); });
    modified_ = modified_ || sections_.size() != before;
}

void IniFile::eraseKey(const std::string& section, const std::string& key)
{
    Section* found = findSection(section);
    if (!found)
        return;
    const auto before = found->entries.size();
    // The empty-key test keeps comments and blank lines in place when the caller passes an empty
    // key.
    std::erase_if(found->entries, [&](const Entry& entry) { return !entry.key.empty() && sameName(entry.key, key); });
    modified_ = modified_ || found->entries.size() != before;
}

std::string IniFile::text() const
{
    std::string out;
    for (const std::string& line : preamble_)
        out += line + kLineEnd;
    for (const Section& section : sections_) {
        out += "[" + section.name + "]" + kLineEnd;
        // Reverses the constructor: an empty key puts back the stored line as it was, and key "a"
        // with value " 1" becomes "a= 1".
        for (const Entry& entry : section.entries)
            out += (entry.key.empty() ? entry.value : entry.key + "=" + entry.value) + kLineEnd;
    }
    return out;
}

void IniFile::save()
{
    const fs::path file = platform::fsPath(path_);
    std::error_code error;
    // A bare file name has no folder to create.
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), error);
        if (error)
            throw IniError("cannot create the folder of " + path_ + ": " + error.message());
    }

    switch (platform::replaceFile(path_, text())) {
    case platform::ReplaceResult::Replaced:
        // Cleared only on success, so after a failed save the changes still count as unsaved.
        modified_ = false;
        return;
    case platform::ReplaceResult::ReadOnly:
        throw IniReadOnlyError(path_ + " is read-only");
    case platform::ReplaceResult::Failed:
        break;
    }
    throw IniError("cannot replace " + path_);
}

std::string iniFileNameFor(const std::string& executablePath)
{
    std::string name = executablePath.substr(platform::extractFilePath(executablePath).size());
    const auto dot = name.rfind('.');
    // Only the last extension goes: "tool.v2.exe" becomes "tool.v2.ini". A dot in first place is
    // part of the name, so ".tool" becomes ".tool.ini".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name + ".ini";
}

std::string defaultIniFilePath()
{
    return platform::userConfigFolder() + platform::kSep +
           iniFileNameFor(platform::executablePath());
}

} // namespace statestore
