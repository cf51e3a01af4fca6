/*
 * Turns a catalogue row into a file on disk when its demo lies inside an archive. extractInto
 * drives the work: it wraps the row in a logic::ArchivedDemo, makes a file name from the entry's
 * text, finds a free path in the folder and runs the extraction, taking another path if that one
 * was filled meanwhile. The same ArchivedDemo can be handed elsewhere with any target path.
 * Failures come back as text in a reason, where an empty reason means success.
 */
#include "EntryExtraction.h"

#include <platform/Platform.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace library {

namespace {

constexpr std::string_view kDemoSuffix = ".ndm";
// Bytes of a name before its suffix: room is left for " (9999)" and the
// suffix below the 255 that every file system takes.
constexpr std::size_t kMaxStemBytes = 200;
// The numbered names tried before giving up on a folder.
constexpr int kMaxNumber = 10000;

// The names Windows keeps for devices, whatever follows their first dot.
constexpr std::array<std::string_view, 22> kDeviceNames{
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// Bytes of 0x80 and above pass, so UTF-8 letters survive; with a signed char they would compare
// below 0x20 and be refused.
bool refusedInAName(unsigned char c)
{
    return c < 0x20 || c == 0x7f || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// Changes case byte by byte, enough for the ASCII device names. The unsigned char parameter
// matters: std::tolower is undefined for negative values.
std::string lowered(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// "CON .old" counts as a device: the text before the first dot is "CON ", then the blank is
// dropped and "con" is found.
bool isDeviceName(std::string_view stem)
{
    std::string_view device = stem.substr(0, stem.find('.'));
    while (!device.empty() && device.back() == ' ')
        device.remove_suffix(1);
    const std::string lower = lowered(device);
    return std::find(kDeviceNames.begin(), kDeviceNames.end(), lower) != kDeviceNames.end();
}

// The text cut to at most `bytes`, never inside a UTF-8 sequence.
std::string cutAt(const std::string& text, std::size_t bytes)
{
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        // A length of 0 is raised to 1, or the loop would never advance. With a limit of 2, "aé"
        // gives "a": the two bytes of "é" would end at 3.
        const std::size_t length = std::max<std::size_t>(1, platform::utf8Sequence(text, at, codePoint));
        if (at + length > bytes)
            break;
        at += length;
        end = at;
    }
    return text.substr(0, end);
}

std::string joinedPath(const std::string& folder, const std::string& name)
{
    return !folder.empty() && (folder.back() == '/' || folder.back() == platform::kSep) ? folder + name
                                                                                         : folder + platform::kSep + name;
}

} // namespace

// The reference points into the row, so it must not outlive it.
const std::string& fileOf(const DemoRow& row)
{
    return row.archive.empty() ? row.path : row.archive;
}

ArchiveEntry entryOf(const DemoRow& row)
{
    ArchiveEntry entry;
    entry.index = row.entryIndex;
    entry.path = row.entry;
    entry.name = row.name;
    entry.size = row.size;
    return entry;
}

logic::ArchivedDemo archivedDemo(const DemoRow& row, ArchiveProgressFn progress)
{
    logic::ArchivedDemo demo;
    demo.archive = row.archive;
    demo.entry = row.entry;
    demo.size = row.size;
    // The lambda owns copies of the archive path, entry and callback, so it may run after the row
    // is gone, and more than once.
    demo.extract = [archive = row.archive, entry = entryOf(row), progress = std::move(progress)](const std::string& target) {
        bool cancelled = false;
        const std::string reason = extractEntry(archive, entry, target, [&](const ArchiveProgress& now) {
            // An empty callback never cancels; otherwise its false is remembered here, since the
            // reason alone doesn't tell a cancelled pass from a failed one.
            cancelled = progress && !progress(now);
            return !cancelled;
        });
        logic::Extraction extraction;
        extraction.end = reason.empty() ? logic::Extraction::End::Written
            : cancelled                 ? logic::Extraction::End::Cancelled
                                        : logic::Extraction::End::Failed;
        extraction.reason = reason;
        return extraction;
    };
    return demo;
}

std::string safeDemoFileName(const std::string& entryName)
{
    // Without a separator, npos + 1 wraps to 0 and the whole name is kept.
    std::string name = entryName.substr(entryName.find_last_of("/\\") + 1);
    for (char& c : name)
        if (refusedInAName(static_cast<unsigned char>(c)))
            c = '_';
    std::string stem = name;
    if (isDemoName(name))
        stem.resize(name.size() - kDemoSuffix.size());
    // Cutting comes before the trimming because it can leave a dot or blank at the end, and the
    // device check comes last because trimming can uncover a device name.
    stem = cutAt(stem, kMaxStemBytes);
    // Windows drops trailing dots and blanks, which would change the suffix.
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' '))
        stem.pop_back();
    if (stem.empty())
        stem = "demo";
    else if (isDeviceName(stem))
        stem.insert(0, "_");
    // A recognised suffix keeps its own spelling; "maps/con.ndm" becomes "_con.ndm".
    return stem + (isDemoName(name) ? name.substr(name.size() - kDemoSuffix.size()) : std::string(kDemoSuffix));
}

std::string unusedPath(const std::string& folder, const std::string& fileName)
{
    std::string path = joinedPath(folder, fileName);
    const std::size_t dot = fileName.rfind('.');
    // A leading dot starts no suffix, so ".ndm" is numbered as ".ndm (2)".
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string suffix = fileName.substr(stem.size());
    for (int number = 2; platform::entryExists(path) && number <= kMaxNumber; ++number)
        path = joinedPath(folder, stem + " (" + std::to_string(number) + ")" + suffix);
    return path;
}

ExtractedFile extractInto(const DemoRow& row, const std::string& folder, const ArchiveProgressFn& progress)
{
    const logic::ArchivedDemo demo = archivedDemo(row, progress);
    const std::string name = safeDemoFileName(row.entry);
    ExtractedFile result;
    // A name taken by another program between the look and the write is
    // never written over: the next number is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string target = unusedPath(folder, name);
        const logic::Extraction extraction = demo.extract(target);
        if (extraction.end == logic::Extraction::End::Written) {
            result.path = target;
            result.reason.clear();
            return result;
        }
        result.reason = extraction.reason;
        result.cancelled = extraction.end == logic::Extraction::End::Cancelled;
        // Only a failure that finds something at the target is worth another name; with nothing
        // there, a new number would not help. The last reason is kept and the path stays empty.
        if (result.cancelled || !platform::entryExists(target))
            break;
    }
    return result;
}

} // namespace library
