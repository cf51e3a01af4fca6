// The installed game's version, as the game's installer left it in the
// registry.
#pragma once

#include <string>

namespace logic {

// Where the installer keeps the version: below HKEY_LOCAL_MACHINE.
inline constexpr const char* kGameVersionKey = "SOFTWARE\\Id\\ET - QUAKE Wars";
inline constexpr const char* kGameVersionValue = "Version";

// The text of HKEY_LOCAL_MACHINE "\SOFTWARE\Id\ET - QUAKE Wars" value
// "Version": "" when the key or the value is missing or empty. The key is
// opened read-only, in the 32-bit view first (where a 64-bit Windows keeps
// the keys of the 32-bit game), then in the native view. Throws
// platform::RegistryTypeError ("Type de données incorrect pour 'Version'")
// for a value that is not a string.
std::string ReadGameVersion();

// Said when a demo is to be launched while the installed version is
// unknown: it names the key and the value it is read from (and, where the
// registry is a file, that file).
std::string unknownGameVersionMessage();

} // namespace logic
