// The names of the launcher's temporary files, shared by both sides of the
// platform layer.
#pragma once

#include <platform/Platform.h>

#include <optional>
#include <string>

namespace platform::detail {

// The writer named by a temporary file's name; none for a name that
// temporaryFileName() cannot give (another letter case, leading zeros, a
// process number 0, a field too long or missing).
std::optional<ProcessIdentity> temporaryFileWriter(const std::string& name);

// Deletes a file whatever its read-only mark (a temporary copy of a
// read-only file is read-only too). Each side implements it.
bool removeTemporaryFile(const std::string& path);

} // namespace platform::detail
