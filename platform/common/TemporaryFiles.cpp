/*
 * Names temporary files after the process that writes them and, on a later run, deletes those
 * whose writer has ended. The name is the only record: process number, start time and a counter go
 * out in hexadecimal, and the sweep parses them back and asks whether that process still runs.
 * Writing and parsing must therefore change together, as must the prefix and suffix, which the
 * format string spells out again.
 */
#include "TemporaryFiles.h"

#include <atomic>
#include <charconv>
#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view kPrefix = "~torvane-";
constexpr std::string_view kSuffix = ".tmp";

// Reads one field as temporaryFileName writes it: lowercase hexadecimal
// without leading zeros, at most `maxDigits` digits, ended by `end` (or by
// the end of the text when `end` is '\0').
bool readField(std::string_view& text, char end, std::size_t maxDigits, std::uint64_t& value)
{
    std::size_t digits = 0;
    while (digits < text.size()
           && ((text[digits] >= '0' && text[digits] <= '9') || (text[digits] >= 'a' && text[digits] <= 'f')))
        ++digits;
    // A lone "0" passes but "01" does not, so each number has one accepted spelling. The digit
    // limit, 16 at most, also keeps the conversion below within 64 bits, which is why its result
    // goes unchecked.
    if (digits == 0 || digits > maxDigits || (digits > 1 && text.front() == '0'))
        return false;
    std::from_chars(text.data(), text.data() + digits, value, 16);
    text.remove_prefix(digits);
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
    // Atomic, so threads asking at once get different numbers.
    static std::atomic<unsigned> counter{0};
    static const ProcessIdentity self = currentProcess();
    // The longest name takes 56 bytes with its NUL: 9 + 16 + 1 + 16 + 1 + 8 + 4 + 1.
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
    // "~torvane-1a2b-5f-0.tmp" gives id 6699 and start time 95; the counter is checked for shape,
    // then dropped.
    if (!readField(text, '-', 16, writer.id) || writer.id == 0
        || !readField(text, '-', 16, writer.startTime) || !readField(text, '\0', 8, sequence))
        return std::nullopt;
    return writer;
}

std::vector<std::string> removeStaleTemporaryFiles(const std::string& folder)
{
    std::vector<std::string> removed;
    std::string base = folder;
    if (!base.empty() && base.back() != kSep && base.back() != '/')
        base += kSep;
    // Hidden and system files are asked for too, so those marks don't shield a leftover.
    FolderEnumeration entries(folder, kTemporaryFileMask, AnyFile & ~Directory);
    DirEntry entry;
    while (entries.next(entry)) {
        // The writers make plain files: a link of that name is the player's.
        if (entry.kind != EntryKind::File || entry.link)
            continue;
        const std::optional<ProcessIdentity> writer = detail::temporaryFileWriter(entry.name);
        if (!writer || processIsRunning(*writer))
            continue;
        // A file that can't be deleted is left out of the result and the sweep goes on.
        if (detail::removeTemporaryFile(base + entry.name))
            removed.push_back(base + entry.name);
    }
    return removed;
}

} // namespace platform
