// The association of demo files (.ndm) with the launcher in the registry,
// below HKEY_CLASSES_ROOT, and its removal:
//
//   "." + ext                        (default) C, the class name
//   C\shell\<verb>\command           (default) the command line
//   C\shell                          (default) the verb, when it is the default
//   C\shell\<verb>                   (default) the verb's description
//   C\DefaultIcon                    (default) the icon path
#pragma once

#include "UserInterface.h"

#include <platform/Platform.h>

#include <functional>
#include <string>

namespace logic {

inline constexpr const char* kDemoExtension = "ndm";
inline constexpr const char* kAssociationVerb = "Open";
inline constexpr const char* kAssociationDescription = "Torvane DemoPlayer";
inline constexpr const char* kAssociationIconName = "TorvaneDemoLauncher.ico";

// Opens `key` below `root`, creating what is missing, and writes the string
// `value` under `name` ("" for the default value). Any failure shows
// "erreur d'écriture dans la base de registre"; nothing is passed on.
void WriteRegString(platform::RegistryRoot root, const std::string& key, const std::string& name,
                    const std::string& value, UserInterface& ui);

// Writes the association of `ext` (without its dot) in five steps, each
// reporting its own failure. The class name is the one `.ext` names already,
// or ext + "_file". `command` is written unchanged; an empty `description` or
// `icon` is not written; an empty `verb` means "Open"; `setDefault` makes the
// verb the class's default verb.
void RegisterFileType(const std::string& ext, const std::string& command,
                      const std::string& description, const std::string& icon,
                      const std::string& verb, bool setDefault, UserInterface& ui);

// After the user's confirmation, removes the verb's keys and, when nothing
// else is left below them, the class's shell key and the extension key. The
// class key and its DefaultIcon stay. Any answer but Yes calls `tickAgain`,
// which ticks the association box again; the box's handler then registers the
// association anew, inside this call. Throws platform::RegistryTypeError when
// the extension key's default value is not a string.
void UnregisterFileType(const std::string& ext, const std::string& verb, UserInterface& ui,
                        const std::function<void()>& tickAgain);

// The command line the shell runs for a demo: "<exe>" "%1".
std::string associationCommand(const std::string& exePath);

// The icon beside the launcher: its folder (with the trailing separator)
// followed by TorvaneDemoLauncher.ico.
std::string associationIcon(const std::string& exeFolderWithSep);

// What a change of the "Associer les .ndm à ce logiciel" box does: ticked,
// register .ndm for the launcher at `exePath`; unticked, remove it.
void applyAssociationTick(bool ticked, const std::string& exePath, UserInterface& ui,
                          const std::function<void()>& tickAgain);

} // namespace logic
