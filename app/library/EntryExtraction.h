// A demo of the catalogue that lies inside an archive, written out whole:
// into the launch's staged place, for the game to play, or into a folder the
// player chose. The entry's name inside the archive is display text only: a
// file written into the player's folder takes a name made from its last part
// by the rules below, never a path from the archive.
#pragma once

#include "ArchiveReader.h"
#include "Catalogue.h"

#include <Staging.h>

#include <string>

namespace library {

// The file on disk that holds a row's demo: the demo's own, or its archive.
const std::string& fileOf(const DemoRow& row);

// The entry an entry row names, as extractEntry finds it.
ArchiveEntry entryOf(const DemoRow& row);

// What the launch needs to write an entry row's demo out of its archive;
// `progress` is told how the pass goes and may cancel it.
logic::ArchivedDemo archivedDemo(const DemoRow& row, ArchiveProgressFn progress = {});

// A file name for a demo taken out of an archive, the same on every system:
// the last part of the entry's name, with what Windows refuses in a name
// (control characters, < > : " / \ | ? *, trailing dots and blanks, the
// names of devices such as CON or LPT1) replaced, cut to a length every
// file system takes, ending in ".ndm".
std::string safeDemoFileName(const std::string& entryName);

// `fileName` in `folder`, or else the first of "name (2).ndm",
// "name (3).ndm"... that names nothing there yet.
std::string unusedPath(const std::string& folder, const std::string& fileName);

// Where an entry went, or why it did not.
struct ExtractedFile {
    std::string path;   // the file written ("" when none)
    std::string reason; // why it was not written ("" when it was)
    bool cancelled = false;
};

// Writes an entry row's demo into `folder` under its safe name, numbered
// when that name is taken, never over an existing file.
ExtractedFile extractInto(const DemoRow& row, const std::string& folder, const ArchiveProgressFn& progress = {});

} // namespace library
