// The record of a launch in progress. From the start of a launch's staging
// until its cleanup has ended, a small text file in the user's configuration
// folder says what the launch changed and who follows it, so that a second
// launcher refuses to launch meanwhile and a launcher that died, or was
// closed during the game, has its launch finished at the next start.
//
// The file is a first line naming the format, then one "key=value" line per
// field (values escape "\" and line ends); "staged" comes once per file.
#pragma once

#include <platform/Platform.h>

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
    bool recursive = true;              // CheckBox1: the walks' recursion
    bool playerDemoCfg = false;         // the mod folder held a demo.cfg of the player's
    std::vector<std::string> staged;    // the staged files, listed before they are copied
    // Set just before the game is started: from then on the player's files
    // may have been changed. {0, 0} while the game's own identity is unknown.
    std::optional<platform::ProcessIdentity> game;

    bool operator==(const LaunchRecord&) const = default;
};

// "TorvaneDemoLauncher.launch" in the user's configuration folder, beside the
// INI file. One name for every copy of the launcher: they share the player's
// files.
std::string launchRecordPath();

// The local time now, as "YYYY-MM-DD HH:MM:SS".
std::string currentLocalTime();

std::string formatLaunchRecord(const LaunchRecord& record);
// None for a text that is not a whole record of this format (damaged, cut,
// or written by another program or version).
std::optional<LaunchRecord> parseLaunchRecord(const std::string& text);

// The record file at one path.
class LaunchRecordFile {
public:
    explicit LaunchRecordFile(std::string path = launchRecordPath());

    const std::string& path() const { return path_; }

    enum class State { Absent, Valid, Unreadable };
    struct Reading {
        State state = State::Absent;
        LaunchRecord record; // when Valid
    };
    Reading read() const;

    // Creates the record only if none exists: of two launchers that claim at
    // once, one gets Published, the other Exists. Makes the folder first.
    platform::PublishResult claim(const LaunchRecord& record) const;
    // Replaces the record whole, in one step.
    bool update(const LaunchRecord& record) const;
    bool remove() const;

private:
    std::string path_;
};

} // namespace logic
