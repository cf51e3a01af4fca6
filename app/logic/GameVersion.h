// The installed game's version, as the game's installer left it in the
// registry.
#pragma once

#include <string>

namespace logic {

// The text of HKEY_LOCAL_MACHINE "\SOFTWARE\Id\ET - QUAKE Wars" value
// "Version": "" when the key or the value is missing or empty. The key is
// opened read-only, in the 32-bit view first (where a 64-bit Windows keeps
// the keys of the 32-bit game), then in the native view. Throws
// platform::RegistryTypeError ("Type de données incorrect pour 'Version'")
// for a value that is not a string.
std::string ReadGameVersion();

} // namespace logic
