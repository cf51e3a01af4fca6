// The registry stand-in: a text file in the user's configuration folder,
// registryFilePath(), close to a Windows .reg file so that it can be read and
// written by hand:
//
//   ; any line starting with ';' or '#' is a comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Id\ET - QUAKE Wars]
//   "Version"="1.4"
//
//   [HKEY_CLASSES_ROOT\.ndm]
//   @="ndm_file"
//   "Flags"=dword:00000001
//
// A section names a key by its full path, beginning with HKEY_CLASSES_ROOT or
// HKEY_LOCAL_MACHINE (HKCR and HKLM are accepted when reading). A key exists
// when it has a section or lies above a key that has one. Below a section,
// "name"=... sets a value and @=... the default (unnamed) value. A quoted text
// is a string value; inside the quotes \\ stands for a backslash, \" for a
// double quote, \n and \r for a line feed and a carriage return (any other
// backslash is kept as it stands). Anything else after '=' (dword:..., hex:...)
// is a value of another type: kept as it stands, never read as a string.
// Key and value names are compared without regard to letter case; blanks
// inside the brackets belong to the key's name (a key may end in a blank).
//
// The file may be UTF-8, with or without a byte-order mark, or UTF-16 (LE or
// BE) with its mark, as the Windows registry editor exports it.
//
// The file is read again by every operation, so several Registry objects see
// each other's writes. A change rewrites the file whole through
// platform::replaceFile (links followed, permissions kept, a read-only file
// refused) and touches only the lines of the change (a deleted key takes its
// sections and values, and the blank lines before its sections): every other
// line, comments and lines the reader does not understand included, is
// written back as it was read, in the encoding it was read in. A file that exists
// but cannot be read whole, or whose UTF-16 does not decode, refuses every
// change, so that a rewrite never holds less than the file did.
#include <platform/Platform.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kClassesRootName = "HKEY_CLASSES_ROOT";
constexpr const char* kLocalMachineName = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string fold(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ------------------------------------------------------------ encodings

enum class Encoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be };

// UTF-16 bytes (after the mark) as UTF-8; what does not decode becomes
// U+FFFD and clears `exact`.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian, bool& exact)
{
    exact = bytes.size() % 2 == 0;
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    const std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00
            && unit(i + 1) < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(++i) - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
            exact = false;
        }
        appendUtf8(out, code);
    }
    if (bytes.size() % 2 != 0)
        appendUtf8(out, 0xFFFD);
    return out;
}

// UTF-8 as UTF-16 bytes; nullopt for text that is not valid UTF-8.
std::optional<std::string> utf8ToUtf16(const std::string& text, bool bigEndian)
{
    std::string out;
    const auto put = [&](std::uint32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(text, i, code);
        if (length == 0)
            return std::nullopt;
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
        i += length;
    }
    return out;
}

// ------------------------------------------------------------ keys and values

struct Value {
    std::string name;
    bool isString = true;
    std::string data; // the text of a string; the raw "type:data" otherwise
};

struct Key {
    std::string path; // full path as first written, root name included
    std::vector<Value> values;
    bool hasSection = false; // false for a key that exists only above another

    Value* find(const std::string& name)
    {
        const std::string folded = fold(name);
        for (Value& v : values)
            if (fold(v.name) == folded)
                return &v;
        return nullptr;
    }
};

// Keys by folded full path. Every key above a stored key is stored too,
// except the two roots, which always exist.
using KeyMap = std::map<std::string, Key>;

// One line of the file as read, with its line break ("\n", "\r\n", or none
// for a last line without one), and what the reader made of it.
struct Line {
    std::string text;
    bool opensSection = false; // any line in brackets, understood or not
    std::string key;           // folded path, for a section or value of a known key
    std::optional<std::string> valueName; // folded, for a value line

    bool isSectionOf(const std::string& folded) const { return opensSection && key == folded; }
};

struct RegistryFile {
    KeyMap keys;
    std::vector<Line> lines;
    Encoding encoding = Encoding::Utf8;
    std::string lineBreak = "\n"; // for new lines: the file's own
    bool exists = false;
    bool writable = true; // false when the file cannot be read or decoded exactly
};

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool isRootPath(const std::string& path)
{
    return path.find('\\') == std::string::npos;
}

std::string parentPath(const std::string& path)
{
    return path.substr(0, path.rfind('\\'));
}

// Adds a key and every key above it (roots aside); returns the stored key.
Key& addKey(KeyMap& keys, const std::string& path)
{
    const std::vector<std::string> parts = splitPath(path);
    std::string prefix = parts.front();
    Key* key = nullptr;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        prefix += '\\' + parts[i];
        Key& k = keys[fold(prefix)];
        if (k.path.empty())
            k.path = prefix;
        key = &k;
    }
    if (!key) { // a root: stored only once it has a section
        Key& k = keys[fold(path)];
        if (k.path.empty())
            k.path = path;
        key = &k;
    }
    return *key;
}

std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at `pos` (on the opening quote); leaves `pos`
// after the closing quote. nullopt when the quote is not closed.
std::optional<std::string> readQuoted(const std::string& line, std::size_t& pos)
{
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\' && pos + 1 < line.size()) {
            const char next = line[pos + 1];
            switch (next) {
            case '\\': out += '\\'; ++pos; continue;
            case '"': out += '"'; ++pos; continue;
            case 'n': out += '\n'; ++pos; continue;
            case 'r': out += '\r'; ++pos; continue;
            default: break;
            }
        }
        out += c;
    }
    return std::nullopt;
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The full key path of a section header's text; nullopt when it is not one.
// Blanks around the root's name are dropped; those of the other names stay.
std::optional<std::string> sectionPath(const std::string& inside)
{
    std::vector<std::string> parts = splitPath(inside);
    const std::string root = fold(trim(parts.front()));
    if (root == fold(kClassesRootName) || root == "hkcr")
        parts.front() = kClassesRootName;
    else if (root == fold(kLocalMachineName) || root == "hklm")
        parts.front() = kLocalMachineName;
    else
        return std::nullopt;
    std::string path = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue; // tolerate "A\\B" and a trailing backslash
        path += '\\' + parts[i];
    }
    return path;
}

// A value line: "name"=... or @=...; nullopt when it does not parse.
std::optional<Value> parseValueLine(const std::string& line)
{
    std::size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
        pos = 1;
    } else {
        auto quoted = readQuoted(line, pos);
        if (!quoted)
            return std::nullopt;
        name = *quoted;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return std::nullopt;
    const std::string rest = trim(line.substr(pos + 1));
    if (rest.empty())
        return std::nullopt;
    Value value{name, true, {}};
    if (rest[0] == '"') {
        std::size_t at = 0;
        auto text = readQuoted(rest, at);
        if (!text)
            return std::nullopt;
        value.data = *text;
    } else {
        value.isString = false;
        value.data = rest;
    }
    return value;
}

std::string formatValue(const Value& value)
{
    return (value.name.empty() ? std::string("@") : '"' + escape(value.name) + '"') + '='
        + (value.isString ? '"' + escape(value.data) + '"' : value.data);
}

// The file's bytes as UTF-8 text, and the encoding they came in.
std::string decode(std::string bytes, RegistryFile& file)
{
    const std::string_view view = bytes;
    if (view.starts_with(kUtf8Bom)) {
        file.encoding = Encoding::Utf8WithBom;
        return bytes.substr(kUtf8Bom.size());
    }
    if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        const bool bigEndian = view[0] == '\xFE';
        file.encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
        bool exact = true;
        std::string text = utf16ToUtf8(view.substr(2), bigEndian, exact);
        file.writable = file.writable && exact;
        return text;
    }
    return bytes;
}

std::optional<std::string> encode(const std::string& text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return text;
    case Encoding::Utf8WithBom: return std::string(kUtf8Bom) + text;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool bigEndian = encoding == Encoding::Utf16Be;
        const auto units = utf8ToUtf16(text, bigEndian);
        if (!units)
            return std::nullopt;
        return std::string(bigEndian ? "\xFE\xFF" : "\xFF\xFE") + *units;
    }
    }
    return std::nullopt;
}

std::string lineBreakOf(const std::string& text)
{
    if (text.ends_with("\r\n"))
        return "\r\n";
    return text.ends_with('\n') ? "\n" : "";
}

// A line's text without its line break.
std::string contentOf(const std::string& text)
{
    return text.substr(0, text.size() - lineBreakOf(text).size());
}

bool isBlank(const Line& line)
{
    return trim(contentOf(line.text)).empty();
}

// What the reader makes of one line, below the section `current` (a folded
// key path; nullopt outside a known section).
void parseLine(Line& line, std::string content, std::optional<std::string>& current,
               KeyMap& keys)
{
    content = trim(content);
    if (content.empty() || content[0] == ';' || content[0] == '#')
        return;
    if (content[0] == '[') {
        line.opensSection = true;
        const auto close = content.rfind(']');
        const auto keyPath = close == std::string::npos ? std::nullopt
                                                        : sectionPath(content.substr(1, close - 1));
        current.reset();
        if (keyPath) {
            Key& key = addKey(keys, *keyPath);
            key.hasSection = true;
            current = line.key = fold(key.path);
        }
        return;
    }
    if (!current || (content[0] != '"' && content[0] != '@'))
        return;
    const std::optional<Value> value = parseValueLine(content);
    if (!value)
        return;
    Key& key = keys.at(*current);
    if (Value* existing = key.find(value->name))
        *existing = *value;
    else
        key.values.push_back(*value);
    line.key = *current;
    line.valueName = fold(value->name);
}

RegistryFile load()
{
    RegistryFile file;
    const std::string path = registryFilePath();
    if (path.empty())
        return file;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return file;
    file.exists = true;
    std::ifstream in(path, std::ios::binary);
    if (status.type() != fs::file_type::regular || !in) {
        file.writable = false;
        return file;
    }
    const std::string text =
        decode(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file);

    std::optional<std::string> current;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        Line line;
        line.text = text.substr(start, end - start);
        std::string content = contentOf(line.text);
        if (start == 0) {
            // A mark repeated after the encoding's own is no part of the line.
            while (std::string_view(content).starts_with(kUtf8Bom))
                content.erase(0, kUtf8Bom.size());
            if (line.text.ends_with("\r\n"))
                file.lineBreak = "\r\n";
        }
        parseLine(line, std::move(content), current, file.keys);
        file.lines.push_back(std::move(line));
        start = end;
    }
    return file;
}

bool save(const RegistryFile& file)
{
    const std::string path = registryFilePath();
    if (path.empty() || !file.writable)
        return false;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        return false;
    std::string text;
    for (const Line& line : file.lines)
        text += line.text;
    const std::optional<std::string> bytes = encode(text, file.encoding);
    return bytes && replaceFile(path, *bytes) == ReplaceResult::Replaced;
}

// ------------------------------------------------------------ line edits

void insertLine(RegistryFile& file, std::size_t at, const std::string& content)
{
    if (at > 0 && lineBreakOf(file.lines[at - 1].text).empty())
        file.lines[at - 1].text += file.lineBreak;
    Line line;
    line.text = content + file.lineBreak;
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// Appends a section for the key at the end of the file; returns its line.
std::size_t appendSection(RegistryFile& file, Key& key)
{
    if (file.lines.empty() && !file.exists)
        insertLine(file, 0, "; Torvane DemoLauncher registry");
    if (!file.lines.empty() && !isBlank(file.lines.back()))
        insertLine(file, file.lines.size(), "");
    insertLine(file, file.lines.size(), '[' + key.path + ']');
    Line& header = file.lines.back();
    header.opensSection = true;
    header.key = fold(key.path);
    key.hasSection = true;
    return file.lines.size() - 1;
}

// Gives a key its own section when it has none.
void ensureSection(RegistryFile& file, const std::string& path)
{
    Key& key = addKey(file.keys, path);
    if (!key.hasSection)
        appendSection(file, key);
}

// Writes a value into its line, or adds a line after the last value of the
// key's last section.
void setValue(RegistryFile& file, const std::string& path, const std::string& name,
              const std::string& data)
{
    Key& key = addKey(file.keys, path);
    const std::string folded = fold(key.path);
    const std::string foldedName = fold(name);
    if (Value* existing = key.find(name)) {
        *existing = Value{existing->name, true, data};
        // Of several lines of one value, the reader keeps the last.
        const auto line = std::find_if(file.lines.rbegin(), file.lines.rend(), [&](const Line& l) {
            return l.key == folded && l.valueName == foldedName;
        });
        line->text = formatValue(*existing) + lineBreakOf(line->text);
        return;
    }
    key.values.push_back(Value{name, true, data});
    std::optional<std::size_t> section;
    for (std::size_t i = 0; i < file.lines.size(); ++i)
        if (file.lines[i].isSectionOf(folded))
            section = i;
    std::size_t at = section ? *section : appendSection(file, key);
    for (std::size_t i = at + 1; i < file.lines.size() && !file.lines[i].opensSection; ++i)
        if (file.lines[i].valueName)
            at = i;
    insertLine(file, at + 1, formatValue(key.values.back()));
    file.lines[at + 1].key = folded;
    file.lines[at + 1].valueName = foldedName;
}

// Removes the sections and values of a key and of every key below it, with
// the blank lines that part a removed section from the one before; the
// other lines stay. The key above keeps existing. `path` is a copy: the key
// that holds the caller's string is erased on the way.
void removeKey(RegistryFile& file, const std::string path)
{
    const std::string folded = fold(path);
    const std::string below = folded + '\\';
    const auto isRemoved = [&](const std::string& key) {
        return key == folded || key.starts_with(below);
    };
    std::vector<Line> kept;
    for (Line& line : file.lines) {
        if (!isRemoved(line.key)) {
            kept.push_back(std::move(line));
            continue;
        }
        while (line.opensSection && !kept.empty() && isBlank(kept.back()))
            kept.pop_back();
    }
    file.lines = std::move(kept);
    std::erase_if(file.keys, [&](const auto& entry) { return isRemoved(entry.first); });
    if (!isRootPath(parentPath(path)))
        ensureSection(file, parentPath(path));
}

std::string cutAtNul(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

std::string registryFilePath()
{
    const std::string folder = userConfigFolder();
    if (folder.empty())
        return {};
    return folder + "/TorvaneDemoLauncher/registry.reg";
}

struct Registry::Impl {
    std::string rootName;
    Access access;
    std::optional<std::string> openPath; // full path of the open key

    // The full path a key name stands for; nullopt for a malformed name.
    std::optional<std::string> resolve(const std::string& name) const
    {
        std::string rest = name;
        std::string base = openPath.value_or(rootName);
        if (rest.empty())
            return rootName;
        if (rest.front() == '\\') {
            base = rootName;
            rest.erase(0, 1);
        }
        while (!rest.empty() && rest.back() == '\\')
            rest.pop_back();
        if (rest.empty())
            return base;
        for (const std::string& part : splitPath(rest))
            if (part.empty() || part.find_first_of("\r\n") != std::string::npos)
                return std::nullopt;
        return base + '\\' + rest;
    }

    static bool exists(const RegistryFile& file, const std::string& path)
    {
        return isRootPath(path) || file.keys.count(fold(path)) != 0;
    }
};

Registry::Registry(RegistryRoot root, Access access, View /*view*/)
    : impl_(std::make_unique<Impl>())
{
    impl_->rootName = root == RegistryRoot::ClassesRoot ? kClassesRootName : kLocalMachineName;
    impl_->access = access;
}

Registry::~Registry() = default;

bool Registry::openKey(const std::string& key, bool canCreate)
{
    const auto path = impl_->resolve(key);
    if (!path)
        return false;
    RegistryFile file = load();
    if (Impl::exists(file, *path)) {
        impl_->openPath = isRootPath(*path) ? *path : file.keys.at(fold(*path)).path;
        return true;
    }
    if (!canCreate || impl_->access == Access::ReadOnly)
        return false;
    ensureSection(file, *path);
    const std::string created = file.keys.at(fold(*path)).path;
    if (!save(file))
        return false;
    impl_->openPath = created;
    return true;
}

void Registry::closeKey()
{
    impl_->openPath.reset();
}

std::string Registry::readString(const std::string& name)
{
    if (!impl_->openPath)
        return {};
    RegistryFile file = load();
    const auto key = file.keys.find(fold(*impl_->openPath));
    if (key == file.keys.end())
        return {};
    const Value* value = key->second.find(name);
    if (!value)
        return {};
    if (value->isString)
        return cutAtNul(value->data);
    // A value of another type with no data reads as empty, as a string would.
    const auto colon = value->data.find(':');
    if (colon != std::string::npos && trim(value->data.substr(colon + 1)).empty())
        return {};
    throw RegistryTypeError::forValue(name);
}

void Registry::writeString(const std::string& name, const std::string& value)
{
    const auto refuse = [&] {
        return RegistryWriteError("Impossible d'écrire la valeur '" + name + "'");
    };
    if (impl_->access == Access::ReadOnly || !impl_->openPath)
        throw refuse();
    RegistryFile file = load();
    if (!Impl::exists(file, *impl_->openPath))
        throw refuse(); // deleted since it was opened
    setValue(file, *impl_->openPath, name, cutAtNul(value));
    if (!save(file))
        throw refuse();
}

bool Registry::deleteKey(const std::string& key)
{
    if (impl_->access == Access::ReadOnly || key.empty())
        return false;
    const auto path = impl_->resolve(key);
    if (!path || isRootPath(*path))
        return false;
    RegistryFile file = load();
    const auto found = file.keys.find(fold(*path));
    if (found == file.keys.end())
        return false;
    removeKey(file, found->second.path);
    return save(file);
}

bool Registry::hasSubKeys()
{
    return keyInfo().subKeys > 0;
}

Registry::KeyInfo Registry::keyInfo()
{
    KeyInfo info;
    if (!impl_->openPath)
        return info;
    const RegistryFile file = load();
    const std::string folded = fold(*impl_->openPath);
    if (!Impl::exists(file, *impl_->openPath))
        return info;
    if (const auto key = file.keys.find(folded); key != file.keys.end())
        info.values = static_cast<unsigned>(key->second.values.size());
    const std::string below = folded + '\\';
    for (auto it = file.keys.lower_bound(below);
         it != file.keys.end() && it->first.starts_with(below); ++it) {
        if (it->first.find('\\', below.size()) == std::string::npos)
            ++info.subKeys;
    }
    return info;
}

} // namespace platform
