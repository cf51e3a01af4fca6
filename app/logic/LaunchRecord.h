// The record of a launch in progress. From the start of a launch's staging
// until its cleanup has ended, a small text file in the user's configuration
// folder says what the launch changed and who follows it, so that a second
// launcher refuses to launch meanwhile and a launcher that died, or was
// closed during the game, has its launch finished at the next start.
//
// The file is a first line naming the format, then one "key=value" line per
// field (values escape "\" and line ends), then a last line "end", so that a
// record cut short is known as such. "backup", "staged" and "unrestored" come
// once per file; "archive" and "entry" only for a demo written out of an
// archive. A record of the first format (no "end" line, no list of the
// backed-up files) is still read.
#pragma once

#include <platform/Platform.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace logic {

struct LaunchRecord {
    platform::ProcessIdentity launcher; // the launcher that follows the launch
    std::string startedAt;              // local time of the launch, for the player
    std::string mesDocs;                // MesDocs
    std::string modDemo;                // ModDemo: the mod folder of the launch
    std::string repJeu;                 // RepJeu, with its trailing separator
    std::string nomDemo;                // NomDemo: the demo launched
    // For a demo inside an archive, written out as the staged demo instead
    // of copied: the archive's path and the entry's inside it ("" otherwise).
    std::string archive;
    std::string entry;
    bool recursive = true;              // CheckBox1: the walks' recursion
    bool playerDemoCfg = false;         // the mod folder held a demo.cfg of the player's
    // The places (see placeInGameUserFolder) of the .cfg files the backup of
    // this launch copied, once the backup has ended (`backupMade`): the
    // cleanup restores exactly these.
    bool backupMade = false;
    std::vector<std::string> backedUp;
    std::vector<std::string> staged;    // the staged files, listed before they are copied
    // Set just before the game is started: from then on the player's files
    // may have been changed. {0, 0} while the game's own identity is unknown.
    std::optional<platform::ProcessIdentity> game;
    // When the game was started (seconds since 1970, UTC): a .cfg file that
    // the backup did not copy and that was written since is the game's.
    std::optional<std::int64_t> gameStartedAt;
    // The last moment (seconds since 1970, UTC) a launcher saw the game run,
    // refreshed while it watches: a file changed after it is the player's.
    std::optional<std::int64_t> lastSeen;
    // The launcher was closed while the game ran on: the game may have
    // written the player's files long after `lastSeen`.
    bool gameLeftRunning = false;
    // After a cleanup whose restore failed for some files: their places. The
    // record then stays until they are restored or their copies set aside.
    std::vector<std::string> unrestored;
    // The launch has been finished; the record could only be marked so.
    bool done = false;

    // Read from a record of the first format: its cleanup restores the
    // whole backup folder, as that format's launcher did.
    bool wholeBackupFolder = false;
    // Read from a record without its last line: its fields are what it says,
    // the missing ones unknown.
    bool cutShort = false;

    // Whether the player's .cfg files may have changed since the backup, so
    // that the cleanup restores them: once the game was about to start, or
    // when a record cut short says the backup was made.
    bool mayHaveChangedFiles() const { return game.has_value() || (cutShort && backupMade); }

    bool operator==(const LaunchRecord&) const = default;
};

// "TorvaneDemoLauncher.launch" in the user's configuration folder, beside the
// INI file. One name for every copy of the launcher: they share the player's
// files.
std::string launchRecordPath();

// The local time now, as "YYYY-MM-DD HH:MM:SS" or in another strftime format.
std::string currentLocalTime(const char* format = "%Y-%m-%d %H:%M:%S");

std::string formatLaunchRecord(const LaunchRecord& record);
// None for a text that is not a record of these formats (damaged, written by
// another program or version, or cut before its fields that say what the
// launch was). A record cut after those is read with `cutShort`.
std::optional<LaunchRecord> parseLaunchRecord(const std::string& text);

// The record file at one path.
class LaunchRecordFile {
public:
    explicit LaunchRecordFile(std::string path = launchRecordPath());

    const std::string& path() const { return path_; }

    // Unreadable: there, but not a record that can be read (damaged, a
    // folder, a link to nothing).
    enum class State { Absent, Valid, Unreadable };
    struct Reading {
        State state = State::Absent;
        LaunchRecord record; // when Valid
    };
    // A record there that cannot be opened at once (on Windows, while another
    // launcher replaces or removes it) is tried again for a moment.
    Reading read() const;

    // Creates the record only if none exists: of two launchers that claim at
    // once, one gets Published, the other Exists. Makes the folder first.
    platform::PublishResult claim(const LaunchRecord& record) const;
    // Replaces the record whole, in one step.
    bool update(const LaunchRecord& record) const;
    bool remove() const;
    // The exclusive taking up of an abandoned record. The claim file of a
    // chain of gone processes (the record's launcher, then each claimant that
    // died holding its claim) names the one process that takes the record
    // from the last of them: of several that publish it at once, exactly one
    // gets Published.
    std::string claimPath(const std::vector<platform::ProcessIdentity>& chain) const;
    static platform::PublishResult publishClaim(const std::string& claimPath,
                                                const platform::ProcessIdentity& claimant);
    // The claimant a claim file names: {0, 0} (gone) for a damaged claim;
    // none when it cannot be opened (on Windows, while it is being removed).
    static std::optional<platform::ProcessIdentity> claimantOf(const std::string& claimPath);

    // Moves the record out of the way under "<name>.<why>-<date and time>",
    // beside it; "" when it could not be moved.
    std::string setAside(const std::string& why) const;

private:
    std::string path_;
};

} // namespace logic
