// What a demo file holds: its size, and the mod, game version and maps named
// by the plain marker texts found anywhere in its bytes. No demo structure is
// decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace logic {

// A mod marker; LabelMod takes the marker's own text.
struct ModMarker {
    const char* marker;
};

struct VersionMarker {
    const char* marker;
    const char* version; // the text VersionDemo takes
};

struct MapMarker {
    const char* marker;
    const char* displayName; // appended to NomMap; begins with one blank
    const char* thumbnail;   // object name of the map's picture in the window
};

// The marker tables, each in the order its group is tested.
inline constexpr std::array<ModMarker, 3> kModMarkers{{
    {"etqwpro"},
    {"pigmod"},
    {"competition"},
}};

inline constexpr std::array<VersionMarker, 5> kVersionMarkers{{
    {"ETQW 1.4", "1.4"},
    {"ETQW 1.3", "1.3"},
    {"ETQW 1.2", "1.2"},
    {"ETQW 1.1", "1.1"},
    {"ETQW 1.0", "1.0"},
}};

inline constexpr std::array<MapMarker, 11> kMapMarkers{{
    {"maps/area22", " Area 22", "Area22"},
    {"maps/ark", " The Ark", "Ark"},
    {"maps/canyon", " Canyon", "canyon"},
    {"maps/island", " Island", "Island"},
    {"maps/outskirts", " Outskirts", "Outskirts"},
    {"maps/quarry", " Quarry", "Quarry"},
    {"maps/refinery", " Refinery", "Refinery"},
    {"maps/salvage", " Salvage", "Salvage"},
    {"maps/sewer", " Sewer", "Sewer"},
    {"maps/valley", " Valley", "Valley"},
    {"maps/volcano", " Volcano", "Volcano"},
}};

// What one scan found.
struct DemoScan {
    // Text of the last mod marker found, in table order; "" when none.
    std::string mod;
    // Version of the last version marker found, in table order; "" when none.
    std::string version;
    // Indices into kMapMarkers of the map markers found, in table order.
    std::vector<std::size_t> maps;

    // The display names of the maps found, one after the other (NomMap).
    std::string mapNames() const;

    bool operator==(const DemoScan&) const = default;
};

// A demo file that cannot be opened (missing, held open by another program,
// unreadable, or not a regular file) or read. what() is the text the user
// sees: Impossible d'ouvrir le fichier "<path>". <system's text>
class DemoOpenError : public std::runtime_error {
public:
    DemoOpenError(const std::string& path, const std::string& reason);

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// The size in whole kilobytes (bytes / 1000, rounded down) followed by "ko".
std::string sizeText(std::uint64_t bytes);

// The mod as the launcher shows it and starts the game with: the marker's
// text, or "Base" (the game's own folder) when the demo names no mod.
std::string modName(const std::string& mod);

// Size of the first directory entry matching the path, whatever its
// attributes; 0 when nothing matches. Never fails.
std::uint64_t FileSize64(const std::string& path);

// Is given every byte a scan reads, in order, in the pieces it reads them:
// what else needs the file's bytes takes them from the same pass.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void add(const unsigned char* data, std::size_t size) = 0;
};

// Reads the whole file once, in chunks of constant size, and tests every
// marker; `bytes`, when given, sees every chunk. Throws DemoOpenError when
// the file cannot be opened or read.
DemoScan scanDemo(const std::string& path, ByteSink* bytes = nullptr);

} // namespace logic
