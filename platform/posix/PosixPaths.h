// Path helpers private to the POSIX side of the platform layer.
#pragma once

#include <string>

namespace platform::posix {

// The path with each of its existing parts spelt as on disk, found without
// regard to letter case, so that "Base" names an existing "base" folder as it
// would on Windows. An exact match wins over another spelling. From the first
// part that exists in no spelling on, the path is kept as given. Creates
// nothing.
std::string resolveCase(const std::string& path);

} // namespace platform::posix
