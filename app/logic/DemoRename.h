// Renaming a demo in its own folder, under a name that any Windows file
// system takes, never over another file.
#pragma once

#include <string>

namespace logic {

// Why `name` cannot be a file's name on Windows, in the player's words; ""
// when it can: empty, a separator or a character Windows forbids, a control
// character, a final dot or blank, a name the system keeps (CON, NUL, COM1...).
std::string fileNameProblem(const std::string& name);

// The name the player typed, with ".ndm" added when it does not end so
// (letter case ignored): a demo stays a demo.
std::string demoFileName(const std::string& typed);

// Why the player's name, once a demo's file name, has no name before its
// ".ndm" (".ndm", "  .NDM"); "" when it has one.
std::string demoBaseProblem(const std::string& typed);

struct RenameOutcome {
    std::string newPath; // the demo's path now (the old one when refused)
    std::string message; // why it was refused; "" when renamed
    bool renamed() const { return message.empty(); }
};

// Renames the demo at `path` to `typedName` (see demoFileName) in its folder.
// A name the system refuses says the system's reason.
RenameOutcome renameDemo(const std::string& path, const std::string& typedName);

} // namespace logic
