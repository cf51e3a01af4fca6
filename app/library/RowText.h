// The texts the library shows for a row, as a player reads them: sizes in
// Ko, Mo and Go, maps separated by commas, the folder below its root or
// inside its archive.
#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace library {

// "512 o", "12,3 Ko", "65,4 Mo", "1,12 Go": units of 1,024 as the Windows
// Explorer shows them, three significant digits, a decimal comma and a space
// before the unit.
std::string readableSize(std::uint64_t bytes);

// The maps' names separated by commas: "The Ark, Quarry".
std::string mapList(std::span<const std::size_t> maps);

// What a root is called in the folder column: "Jeu" for the game's own
// folder, else its last folder's name.
std::string rootLabel(const Root& root);

// The folder of a row as the root's label and the folders below it:
// "Jeu › base/demos/clan", or the label alone for a demo at the root's top.
// A row below none of the roots given shows its whole folder; a demo inside
// an archive, its entryFolder.
std::string folderInRoot(const RowView& row, const std::vector<Root>& roots);

// The folder of a demo inside an archive: the archive's name, then the
// entry's folder inside it ("tournoi2008.zip › finale"; the name alone for
// an entry at the archive's top).
std::string entryFolder(const RowView& row);

// Where a demo inside an archive is: the archive, then the entry's path
// inside it ("tournoi2008.zip › finale/demo.ndm").
std::string entryPlace(std::string_view archive, std::string_view entry);

// Where a row's demo is: its path, or the entryPlace of a demo inside an
// archive (whose path is a key of the catalogue, no file's).
std::string placeOf(const RowView& row);

} // namespace library
