// The texts the library shows for a row, as a player reads them: sizes in
// Ko, Mo and Go, maps separated by commas, the folder below its root.
#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace library {

// "512 o", "12,3 Ko", "65,4 Mo", "1,12 Go": units of 1,024 as the Windows
// Explorer shows them, three significant digits, a decimal comma and a space
// before the unit.
std::string readableSize(std::uint64_t bytes);

// The maps' names separated by commas: "The Ark, Quarry".
std::string mapList(const std::vector<std::size_t>& maps);

// What a root is called in the folder column: "Jeu" for the game's own
// folder, else its last folder's name.
std::string rootLabel(const Root& root);

// The folder of a row as the root's label and the folders below it:
// "Jeu › base/demos/clan", or the label alone for a demo at the root's top.
// A row below none of the roots given shows its whole folder.
std::string folderInRoot(const DemoRow& row, const std::vector<Root>& roots);

} // namespace library
