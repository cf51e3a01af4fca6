// The library's shown rows as a file for a spreadsheet (CSV) or a program
// (JSON).
#pragma once

#include "Catalogue.h"

#include <string>
#include <vector>

namespace libraryexport {

// UTF-8 with a byte-order mark (spreadsheets then read the accents right), a
// header line, every field quoted, lines ended by CR LF. `separator` is ';'
// (French spreadsheets) or ','. A field that a spreadsheet would run as a
// formula (=, +, -, @, tab, CR first) is written as text: a leading apostrophe.
std::string csv(const std::vector<library::DemoRow>& rows, char separator);

// An array with one object per demo, one per line, each as the catalogue's
// own export and `ndminfo --catalogue --json` write it.
std::string json(const std::vector<library::DemoRow>& rows);

} // namespace libraryexport
