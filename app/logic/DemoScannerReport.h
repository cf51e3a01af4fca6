// A demo's scan written out for the inspector command: one line of text or
// one JSON object per demo.
#pragma once

#include "DemoScanner.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace logic {

// Path, size text, version, mod and map names, separated by tabs; a missing
// version or mod reads "-", the maps are joined by ", " ("-" when none).
std::string demoReportLine(const std::string& path, std::uint64_t size, const DemoScan& scan);

// {"path":…,"size":…,"sizeText":…,"version":…,"mod":…,"maps":[…]}, with
// null for a missing version or mod.
std::string demoReportJson(const std::string& path, std::uint64_t size, const DemoScan& scan);

// The text as a JSON string, quotes included. Bytes that are not valid UTF-8
// become U+FFFD.
std::string jsonString(std::string_view text);

} // namespace logic
