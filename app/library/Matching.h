// The one rule that says which row a demo found by its fingerprint is: the
// sync's moved files, the import's objects and the kept data all follow it.
// A path that matches takes its row first; only what no path matched is
// matched by fingerprint, and among rows of the same fingerprint (identical
// copies) the paths most alike from their end go together.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// How alike two paths are, compared from their end: the same file name
// first, then how many folder names they end with alike ("a/x/d.ndm" and
// "b/x/d.ndm": the same name and one folder).
struct PathLikeness {
    bool sameName = false;
    std::size_t commonFolders = 0;
    auto operator<=>(const PathLikeness&) const = default;
};

PathLikeness pathLikeness(std::string_view a, std::string_view b);

// A file, an object or a row, as the match sees it.
struct Placed {
    std::string path;
    std::string fingerprint;
};

inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// For each newcomer, the index of the row it is (kNoMatch: none). Only a row
// with the newcomer's fingerprint can be it; the most alike pairs are taken
// first, each row and each newcomer at most once. Pairs equally alike go in
// the order of the lists: give them in a stable order (by path).
std::vector<std::size_t> matchByFingerprint(const std::vector<Placed>& newcomers, const std::vector<Placed>& rows);

} // namespace library
