/*
 * Pairs newcomers with rows of the same fingerprint: it lists every possible pair, sorts them by
 * how alike the paths are, then takes them greedily from the top. Paths are compared name by name
 * from their end, so a demo moved along with its folder still resembles its old place. Both lists
 * are only read, and the result holds indexes into the rows.
 */
#include "Matching.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace library {

namespace {

bool isSeparator(char c)
{
    // Either separator: an import may come from another system.
    return c == '/' || c == '\\';
}

// The path's names from the last one back, empty names left out.
std::vector<std::string_view> namesFromTheEnd(std::string_view path)
{
    std::vector<std::string_view> names;
    std::size_t end = path.size();
    while (end > 0) {
        std::size_t start = end;
        while (start > 0 && !isSeparator(path[start - 1]))
            --start;
        if (start < end)
            names.push_back(path.substr(start, end - start));
        // Steps over one separator; doubled or trailing ones give empty names, so "a//b/" yields
        // "b", then "a".
        end = start > 0 ? start - 1 : 0;
    }
    return names;
}

} // namespace

PathLikeness pathLikeness(std::string_view a, std::string_view b)
{
    const auto namesA = namesFromTheEnd(a);
    const auto namesB = namesFromTheEnd(b);
    PathLikeness likeness;
    if (namesA.empty() || namesB.empty())
        return likeness;
    likeness.sameName = namesA[0] == namesB[0];
    // Folders count even when the file names differ, up to the first pair that is not equal.
    for (std::size_t i = 1; i < namesA.size() && i < namesB.size() && namesA[i] == namesB[i]; ++i)
        ++likeness.commonFolders;
    return likeness;
}

std::vector<std::size_t> matchByFingerprint(const std::vector<Placed>& newcomers, const std::vector<Placed>& rows)
{
    // The keys are views of the strings in `rows`, so they hold only while `rows` is unchanged.
    std::map<std::string_view, std::vector<std::size_t>> rowsByFingerprint;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].fingerprint.empty())
            rowsByFingerprint[rows[r].fingerprint].push_back(r);

    struct Pair {
        PathLikeness likeness;
        std::size_t newcomer;
        std::size_t row;
    };
    std::vector<Pair> pairs;
    for (std::size_t n = 0; n < newcomers.size(); ++n) {
        if (newcomers[n].fingerprint.empty())
            continue;
        const auto candidates = rowsByFingerprint.find(newcomers[n].fingerprint);
        if (candidates == rowsByFingerprint.end())
            continue;
        for (const std::size_t r : candidates->second)
            pairs.push_back({pathLikeness(newcomers[n].path, rows[r].path), n, r});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
        if (x.likeness != y.likeness)
            return x.likeness > y.likeness;
        // The indexes break ties, so that equal pairs give the same match at each run.
        return std::tie(x.newcomer, x.row) < std::tie(y.newcomer, y.row);
    });

    std::vector<std::size_t> match(newcomers.size(), kNoMatch);
    std::vector<bool> rowTaken(rows.size(), false);
    for (const Pair& pair : pairs)
        if (match[pair.newcomer] == kNoMatch && !rowTaken[pair.row]) {
            match[pair.newcomer] = pair.row;
            rowTaken[pair.row] = true;
        }
    return match;
}

} // namespace library
