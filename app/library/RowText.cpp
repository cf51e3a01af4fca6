/*
 * Builds display strings from catalogue values, and no function keeps state between calls. The
 * folder text takes one of two routes: folderInRoot hands a row that has an archive to
 * entryFolder, and otherwise finds the deepest root holding the folder and puts rootLabel before
 * what remains. Both routes join their parts with the same separator, which entryPlace also uses
 * for full entry paths.
 */
#include "RowText.h"
#include "CatalogueImpl.h"

#include <DemoScanner.h>

#include <cstdio>

namespace library {

namespace {

// Between a root's label or an archive's name and the folders below it.
constexpr const char* kInside = " › ";

bool isEntrySeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string readableSize(std::uint64_t bytes)
{
    static const char* const kUnits[] = {"Ko", "Mo", "Go", "To", "Po", "Eo"};
    if (bytes < 1024)
        return std::to_string(bytes) + " o";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // 999.5 and above would print as "1000": the next unit reads better.
    while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // The limits sit where rounding would add a digit: 9.995 with two decimals could print as
    // "10.00", so it gets one. 12,595 bytes give 12.2998, hence "12,3 Ko"; 1,023,488 bytes reach
    // 999.5, move up a unit and give "0,98 Mo".
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    // The C locale decides the decimal sign, so a point may not be there to replace.
    if (const std::size_t point = number.find('.'); point != std::string::npos)
        number[point] = ',';
    return number + " " + kUnits[unit];
}

std::string mapList(std::span<const std::size_t> maps)
{
    std::string list;
    for (const std::size_t map : maps) {
        // An index past the marker table is skipped, leaving no empty item or stray comma.
        if (map >= logic::kMapMarkers.size())
            continue;
        // The display names begin with one blank.
        list.append(list.empty() ? "" : ", ").append(logic::kMapMarkers[map].displayName + 1);
    }
    return list;
}

std::string rootLabel(const Root& root)
{
    if (root.isDefault)
        return "Jeu";
    std::string path = withoutTrailingSeparator(root.path);
    std::size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1]))
        --start;
    // A path still ending in a separator has no last part to show, so it is given whole.
    return start == path.size() ? path : path.substr(start);
}

std::string entryPlace(std::string_view archive, std::string_view entry)
{
    std::string place(archive);
    place.append(kInside).append(entry);
    return place;
}

std::string placeOf(const RowView& row)
{
    return row.archive.empty() ? std::string(row.path) : entryPlace(row.archive, row.entry);
}

std::string entryFolder(const RowView& row)
{
    // The entry's path up to its last part (a folder's own name ends in a
    // separator), either separator: archives made on Windows may use '\\'.
    std::size_t end = row.entry.size();
    while (end > 0 && isEntrySeparator(row.entry[end - 1]))
        --end;
    // Drops the last part: "finale/demo.ndm" is cut to "finale/", then to "finale" below;
    // "demo.ndm" ends at 0, which leaves the archive's name alone.
    while (end > 0 && !isEntrySeparator(row.entry[end - 1]))
        --end;
    while (end > 0 && isEntrySeparator(row.entry[end - 1]))
        --end;
    const std::string archiveName = fileNameOf(row.archive);
    return end == 0 ? archiveName : entryPlace(archiveName, row.entry.substr(0, end));
}

std::string folderInRoot(const RowView& row, const std::vector<Root>& roots)
{
    if (!row.archive.empty())
        return entryFolder(row);
    const std::string_view folder = folderOf(row);
    const Root* best = nullptr;
    for (const Root& root : roots) {
        const std::string top = withoutTrailingSeparator(root.path);
        // A matching prefix must also end at a separator, or "/demos2" would count as below
        // "/demos". Among nested roots the longest wins, whatever their order.
        if (folder.size() >= top.size() && folder.compare(0, top.size(), top) == 0
            && (folder.size() == top.size() || isPathSeparator(folder[top.size()]) || isPathSeparator(top.back()))
            && (!best || top.size() > withoutTrailingSeparator(best->path).size()))
            best = &root;
    }
    if (!best)
        return withoutTrailingSeparator(std::string(folder));
    std::string below(folder.substr(withoutTrailingSeparator(best->path).size()));
    while (!below.empty() && isPathSeparator(below.front()))
        below.erase(below.begin());
    while (!below.empty() && isPathSeparator(below.back()))
        below.pop_back();
    return below.empty() ? rootLabel(*best) : rootLabel(*best) + kInside + below;
}

} // namespace library
