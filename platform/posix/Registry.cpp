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
// Key and value names are compared without regard to letter case.
//
// The file is read again by every operation, so several Registry objects see
// each other's writes. Every change rewrites it whole, beside itself first and
// then renamed over it. Lines that do not parse are skipped. A file whose
// owner has no write permission, or that exists but cannot be read, refuses
// every change (as the root user would otherwise bypass the permission).
#include <platform/Platform.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kClassesRootName = "HKEY_CLASSES_ROOT";
constexpr const char* kLocalMachineName = "HKEY_LOCAL_MACHINE";

std::string fold(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Value {
    std::string name;
    bool isString = true;
    std::string data; // the text of a string; the raw "type:data" otherwise
};

struct Key {
    std::string path; // full path as first written, root name included
    std::vector<Value> values;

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

struct RegistryFile {
    KeyMap keys;
    bool writable = true; // false when the file exists but could not be read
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
    if (!key) { // a root: stored only once it holds values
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
std::optional<std::string> sectionPath(const std::string& inside)
{
    std::vector<std::string> parts = splitPath(trim(inside));
    const std::string root = fold(parts.front());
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

void parseValueLine(const std::string& line, Key& key)
{
    std::size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
        pos = 1;
    } else {
        auto quoted = readQuoted(line, pos);
        if (!quoted)
            return;
        name = *quoted;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return;
    const std::string rest = trim(line.substr(pos + 1));
    if (rest.empty())
        return;
    Value value{name, true, {}};
    if (rest[0] == '"') {
        std::size_t at = 0;
        auto text = readQuoted(rest, at);
        if (!text)
            return;
        value.data = *text;
    } else {
        value.isString = false;
        value.data = rest;
    }
    if (Value* existing = key.find(name))
        *existing = value;
    else
        key.values.push_back(value);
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
    std::ifstream in(path, std::ios::binary);
    if (status.type() != fs::file_type::regular || !in) {
        file.writable = false;
        return file;
    }
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const auto close = line.rfind(']');
            const auto keyPath = close == std::string::npos
                                     ? std::nullopt
                                     : sectionPath(line.substr(1, close - 1));
            current = keyPath ? &addKey(file.keys, *keyPath) : nullptr;
        } else if (current && (line[0] == '"' || line[0] == '@')) {
            parseValueLine(line, *current);
        }
    }
    return file;
}

bool ownerMayWrite(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return true;
    return !ec && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

bool save(const RegistryFile& file)
{
    const std::string pathText = registryFilePath();
    if (pathText.empty() || !file.writable)
        return false;
    const fs::path path(pathText);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec || !ownerMayWrite(path))
        return false;

    std::ostringstream out;
    out << "; Torvane DemoLauncher registry\n";
    for (const auto& [folded, key] : file.keys) {
        if (isRootPath(key.path) && key.values.empty())
            continue;
        out << '\n' << '[' << key.path << "]\n";
        for (const Value& v : key.values) {
            out << (v.name.empty() ? std::string("@") : '"' + escape(v.name) + '"') << '=';
            out << (v.isString ? '"' + escape(v.data) + '"' : v.data) << '\n';
        }
    }

    static std::atomic<unsigned> counter{0};
    fs::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream tmp(temporary, std::ios::binary | std::ios::trunc);
        tmp << out.str();
        tmp.flush();
        if (!tmp) {
            tmp.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    if (fs::exists(path, ec))
        fs::permissions(temporary, fs::status(path, ec).permissions(), ec);
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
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
    const std::string created = addKey(file.keys, *path).path;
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
    Key& key = addKey(file.keys, *impl_->openPath);
    if (Value* existing = key.find(name))
        *existing = Value{existing->name, true, cutAtNul(value)};
    else
        key.values.push_back(Value{name, true, cutAtNul(value)});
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
    const std::string folded = fold(*path);
    if (!file.keys.count(folded))
        return false;
    const std::string below = folded + '\\';
    std::erase_if(file.keys, [&](const auto& entry) {
        return entry.first == folded || entry.first.starts_with(below);
    });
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
