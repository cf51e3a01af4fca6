#include "TemporaryFiles.h"

#include <atomic>
#include <charconv>
#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view kPrefix = "~torvane-";
constexpr std::string_view kSuffix = ".tmp";

// Reads a hexadecimal field ended by `end` (or by the end of the text).
bool readField(std::string_view& text, char end, std::uint64_t& value)
{
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || rest == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
    if (end == '\0')
        return text.empty();
    if (text.empty() || text.front() != end)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::string temporaryFileName()
{
    static std::atomic<unsigned> counter{0};
    static const ProcessIdentity self = currentProcess();
    char name[80];
    std::snprintf(name, sizeof name, "~torvane-%llx-%llx-%x.tmp",
                  static_cast<unsigned long long>(self.id),
                  static_cast<unsigned long long>(self.startTime), counter++);
    return name;
}

std::optional<ProcessIdentity> detail::temporaryFileWriter(const std::string& name)
{
    std::string_view text = name;
    if (text.size() <= kPrefix.size() + kSuffix.size() || !text.starts_with(kPrefix)
        || !text.ends_with(kSuffix))
        return std::nullopt;
    text.remove_prefix(kPrefix.size());
    text.remove_suffix(kSuffix.size());
    ProcessIdentity writer;
    std::uint64_t sequence = 0;
    if (!readField(text, '-', writer.id) || !readField(text, '-', writer.startTime)
        || !readField(text, '\0', sequence))
        return std::nullopt;
    return writer;
}

std::vector<std::string> removeStaleTemporaryFiles(const std::string& folder)
{
    std::vector<std::string> removed;
    std::string base = folder;
    if (!base.empty() && base.back() != kSep && base.back() != '/')
        base += kSep;
    FolderEnumeration entries(folder, kTemporaryFileMask, AnyFile & ~Directory);
    DirEntry entry;
    while (entries.next(entry)) {
        const std::optional<ProcessIdentity> writer = detail::temporaryFileWriter(entry.name);
        if (!writer || processIsRunning(*writer))
            continue;
        if (detail::removeTemporaryFile(base + entry.name))
            removed.push_back(base + entry.name);
    }
    return removed;
}

} // namespace platform
