/*
 * Turns a launch record into text and back, and keeps that text in a file. The text is a format
 * line, then key=value lines, then an end line; the parser refuses text that breaks the rules but
 * accepts one that merely stops early, marked as cut short, if the required fields are there.
 * LaunchRecordFile publishes, replaces, reads, deletes or renames the file at its path. Claim
 * files beside it each hold the identity of one process, under a name built from a chain of other
 * identities.
 */
#include "LaunchRecord.h"

#include <platform/Utf8Path.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace logic {

namespace {

constexpr const char* kFirstFormatLine = "TorvaneDemoLauncher launch record 1";
constexpr const char* kFormatLine = "TorvaneDemoLauncher launch record 2";
constexpr const char* kEndLine = "end";
constexpr const char* kClaimFormatLine = "TorvaneDemoLauncher launch claim 1";
constexpr int kOpenAttempts = 25;
constexpr unsigned kOpenRetryMilliseconds = 20;
constexpr const char* kRecordFileName = "TorvaneDemoLauncher.launch";

using platform::fsPath;

// A value on one line: "\" and line ends are escaped.
std::string escaped(const std::string& value)
{
    // The parser reads line by line, so a raw line break in a value would split it. An "=" needs
    // no escape because the parser cuts at the first one, which ends the key.
    std::string text;
    for (const char c : value) {
        switch (c) {
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        default: text += c;
        }
    }
    return text;
}

std::optional<std::string> unescaped(const std::string& text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text counts as damaged,
        // just as with an unknown escape.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        default: return std::nullopt;
        }
    }
    return value;
}

std::string identityText(const platform::ProcessIdentity& identity)
{
    return std::to_string(identity.id) + " " + std::to_string(identity.startTime);
}

bool readNumber(std::string_view& text, std::uint64_t& number)
{
    // from_chars takes neither a sign nor leading blanks here, and reports a number too large for
    // 64 bits as an error. On failure the text is left as it was; on success the digits are
    // removed from its front.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

std::optional<platform::ProcessIdentity> parseIdentity(std::string_view text)
{
    platform::ProcessIdentity identity;
    // The form is strict: "1234 5678" gives id 1234 and start time 5678, while a second blank or
    // anything after the last digit makes the whole identity invalid.
    if (!readNumber(text, identity.id) || text.empty() || text.front() != ' ')
        return std::nullopt;
    text.remove_prefix(1);
    if (!readNumber(text, identity.startTime) || !text.empty())
        return std::nullopt;
    return identity;
}

std::optional<bool> parseFlag(const std::string& text)
{
    if (text == "0" || text == "1")
        return text == "1";
    return std::nullopt;
}

std::optional<std::int64_t> parseSeconds(const std::string& text)
{
    std::int64_t seconds = 0;
    // A leading minus is accepted, but the number must fill the whole text: "12x" is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return seconds;
}

} // namespace

std::string launchRecordPath()
{
    return platform::userConfigFolder() + platform::kSep + kRecordFileName;
}

std::string currentLocalTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string formatLaunchRecord(const LaunchRecord& record)
{
    std::string text = std::string(kFormatLine) + "\n";
    const auto line = [&text](const char* key, const std::string& value) {
        text += std::string(key) + "=" + escaped(value) + "\n";
    };
    line("launcher", identityText(record.launcher));
    line("started", record.startedAt);
    line("mesdocs", record.mesDocs);
    line("moddemo", record.modDemo);
    line("repjeu", record.repJeu);
    line("nomdemo", record.nomDemo);
    // The entry is written only together with an archive; without one, both read back as empty.
    if (!record.archive.empty()) {
        line("archive", record.archive);
        line("entry", record.entry);
    }
    line("recursive", record.recursive ? "1" : "0");
    line("playerdemocfg", record.playerDemoCfg ? "1" : "0");
    for (const std::string& place : record.backedUp)
        line("backup", place);
    // After the list: a record cut inside it does not say the backup was made.
    if (record.backupMade)
        line("backupmade", "1");
    for (const std::string& file : record.staged)
        line("staged", file);
    // The optional lines from here on are left out when unset, and the parser takes a missing line
    // as unset or false.
    if (record.game)
        line("game", identityText(*record.game));
    if (record.gameStartedAt)
        line("gamestarted", std::to_string(*record.gameStartedAt));
    if (record.lastSeen)
        line("lastseen", std::to_string(*record.lastSeen));
    if (record.gameLeftRunning)
        line("gameleftrunning", "1");
    for (const std::string& place : record.unrestored)
        line("unrestored", place);
    if (record.done)
        line("done", "1");
    // Has to stay the last line: the parser tells a complete record from a cut one by it.
    text += std::string(kEndLine) + "\n";
    return text;
}

std::optional<LaunchRecord> parseLaunchRecord(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    // The first line selects the rules for all that follows, so a text with any other format line
    // is refused at once.
    if (!std::getline(lines, line) || (line != kFormatLine && line != kFirstFormatLine))
        return std::nullopt;
    const bool firstFormat = line == kFirstFormatLine;

    std::map<std::string, std::string> fields;
    LaunchRecord record;
    // A first-format record cannot list its backed-up files, since a "backup" line makes it
    // invalid; this flag tells such records apart.
    record.wholeBackupFolder = firstFormat;
    bool ended = false;
    while (std::getline(lines, line)) {
        // getline meets the end of the text only when the line break is missing. Such a line could
        // still look valid with a wrong value, as "game=12 3456" cut to "game=12 34", so it is
        // dropped.
        if (lines.eof() && !firstFormat)
            break; // a last line without its line break: cut in the middle
        if (ended)
            return std::nullopt; // something after the end
        if (!firstFormat && line == kEndLine) {
            ended = true;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string key = line.substr(0, equals);
        const std::optional<std::string> value = unescaped(line.substr(equals + 1));
        if (!value)
            return std::nullopt;
        // The list keys may repeat and keep their order; any other key may come once. In the first
        // format "backup" and "unrestored" go into fields, where they are left over and get the
        // record refused.
        if (key == "staged")
            record.staged.push_back(*value);
        else if (key == "backup" && !firstFormat)
            record.backedUp.push_back(*value);
        else if (key == "unrestored" && !firstFormat)
            record.unrestored.push_back(*value);
        else if (!fields.emplace(key, *value).second)
            return std::nullopt; // a field given twice
    }
    if (firstFormat) {
        // Every line, the last one included, ends with its line break.
        if (text.empty() || text.back() != '\n')
            return std::nullopt;
    } else {
        // A cut record is still returned if the required fields came before the cut, so callers
        // have to look at this flag.
        record.cutShort = !ended;
    }

    // Taking a field also removes it, so whatever remains at the end is a key this format does not
    // know.
    const auto take = [&fields](const char* key) -> std::optional<std::string> {
        const auto found = fields.find(key);
        if (found == fields.end())
            return std::nullopt;
        std::string value = found->second;
        fields.erase(found);
        return value;
    };
    const auto launcher = take("launcher");
    const auto started = take("started");
    const auto mesDocs = take("mesdocs");
    const auto modDemo = take("moddemo");
    const auto repJeu = take("repjeu");
    const auto nomDemo = take("nomdemo");
    const auto recursive = take("recursive");
    const auto playerDemoCfg = take("playerdemocfg");
    const auto game = take("game");
    // The game line is not required. A text cut before any of the other eight is refused as a
    // whole.
    if (!launcher || !started || !mesDocs || !modDemo || !repJeu || !nomDemo || !recursive
        || !playerDemoCfg)
        return std::nullopt;

    const auto launcherIdentity = parseIdentity(*launcher);
    const auto recursiveFlag = parseFlag(*recursive);
    const auto playerFlag = parseFlag(*playerDemoCfg);
    if (!launcherIdentity || !recursiveFlag || !playerFlag)
        return std::nullopt;
    // A missing game line is accepted, a malformed one is not.
    if (game) {
        record.game = parseIdentity(*game);
        if (!record.game)
            return std::nullopt;
    }
    if (!firstFormat) {
        // Returns whether parsing may go on: a missing key does no harm and leaves the default,
        // while a value other than "0" or "1" fails.
        const auto flag = [&take](const char* key, bool& into) {
            const auto value = take(key);
            if (!value)
                return true;
            const auto parsed = parseFlag(*value);
            if (parsed)
                into = *parsed;
            return parsed.has_value();
        };
        if (!flag("backupmade", record.backupMade) || !flag("gameleftrunning", record.gameLeftRunning)
            || !flag("done", record.done))
            return std::nullopt;
        // Works like flag: missing is fine and leaves the moment unset, but a value that is no
        // whole number fails.
        const auto moment = [&take](const char* key, std::optional<std::int64_t>& into) {
            const auto value = take(key);
            if (!value)
                return true;
            into = parseSeconds(*value);
            return into.has_value();
        };
        if (!moment("gamestarted", record.gameStartedAt) || !moment("lastseen", record.lastSeen))
            return std::nullopt;
    }
    if (!firstFormat) {
        record.archive = take("archive").value_or("");
        record.entry = take("entry").value_or("");
    }
    // Refuses unknown keys, and also known ones in the wrong format, such as "lastseen" in a
    // first-format record.
    if (!fields.empty())
        return std::nullopt;
    // The first format's record was written whole in one step: its game line
    // says the backup was made.
    if (firstFormat)
        record.backupMade = record.game.has_value();
    record.launcher = *launcherIdentity;
    record.startedAt = *started;
    record.mesDocs = *mesDocs;
    record.modDemo = *modDemo;
    record.repJeu = *repJeu;
    record.nomDemo = *nomDemo;
    record.recursive = *recursiveFlag;
    record.playerDemoCfg = *playerFlag;
    return record;
}

LaunchRecordFile::LaunchRecordFile(std::string path) : path_(std::move(path)) {}

LaunchRecordFile::Reading LaunchRecordFile::read() const
{
    Reading reading;
    const std::filesystem::path file = fsPath(path_);
    std::ifstream in(file, std::ios::binary);
    // A file that exists but does not open may be held by another process for a moment. The first
    // try above counts, so there are at most 25 tries with 24 waits of 20 ms, about half a second;
    // a missing file ends the loop at once.
    for (int attempt = 1; !in && platform::entryExists(path_) && attempt < kOpenAttempts; ++attempt) {
        platform::sleepMilliseconds(kOpenRetryMilliseconds);
        in.clear();
        in.open(file, std::ios::binary);
    }
    if (!in) {
        // Gone, or there and unreadable: a folder, a link to nothing.
        reading.state = platform::entryExists(path_) ? State::Unreadable : State::Absent;
        return reading;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::optional<LaunchRecord> record = parseLaunchRecord(content.str());
    // An empty file opens but has no format line, so it is Unreadable and not Absent.
    reading.state = record ? State::Valid : State::Unreadable;
    if (record)
        reading.record = *record;
    return reading;
}

platform::PublishResult LaunchRecordFile::claim(const LaunchRecord& record) const
{
    // The folder may not exist yet on a first launch, and the new file needs it.
    platform::forceDirectories(platform::extractFilePath(path_));
    return platform::publishNewFile(path_, formatLaunchRecord(record));
}

bool LaunchRecordFile::update(const LaunchRecord& record) const
{
    return platform::replaceFile(path_, formatLaunchRecord(record)) == platform::ReplaceResult::Replaced;
}

bool LaunchRecordFile::remove() const
{
    return platform::deleteFile(path_);
}

std::string LaunchRecordFile::claimPath(const std::vector<platform::ProcessIdentity>& chain) const
{
    std::string path = path_;
    // Every identity adds a suffix in chain order: 12 started at 500, then 13 at 900, gives
    // ".claim-12-500.claim-13-900" after the record's path. The same chain in the same order gives
    // the same name, and an empty chain gives the record's own path.
    for (const platform::ProcessIdentity& gone : chain)
        path += ".claim-" + std::to_string(gone.id) + "-" + std::to_string(gone.startTime);
    return path;
}

platform::PublishResult LaunchRecordFile::publishClaim(const std::string& claimPath,
                                                       const platform::ProcessIdentity& claimant)
{
    // claimantOf expects exactly these two lines, so a change here has to be made there too.
    return platform::publishNewFile(claimPath, std::string(kClaimFormatLine) + "\n" +
                                                   identityText(claimant) + "\n");
}

std::optional<platform::ProcessIdentity> LaunchRecordFile::claimantOf(const std::string& claimPath)
{
    std::ifstream in(fsPath(claimPath), std::ios::binary);
    // The two failures differ: no value means the file could not be opened, while a default
    // identity means it was opened but holds no readable claim.
    if (!in)
        return std::nullopt;
    std::string format;
    std::string identity;
    if (!std::getline(in, format) || format != kClaimFormatLine || !std::getline(in, identity))
        return platform::ProcessIdentity{};
    return parseIdentity(identity).value_or(platform::ProcessIdentity{});
}

std::string LaunchRecordFile::setAside(const std::string& why) const
{
    std::string stamp = currentLocalTime();
    // The stamp becomes part of a file name, where Windows does not allow a colon.
    std::replace(stamp.begin(), stamp.end(), ' ', '_');
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    const std::string base = path_ + "." + why + "-" + stamp;
    // Tries the plain name, then "-2" up to "-99". It goes on only while the target is taken; if
    // the move failed and the target does not exist, another name would not help. An empty result
    // means the record was not moved.
    for (int n = 1; n < 100; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        if (platform::moveEntry(path_, target) == platform::RenameResult::Renamed)
            return target;
        if (!platform::entryExists(target))
            break;
    }
    return {};
}

} // namespace logic
