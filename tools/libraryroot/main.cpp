// libraryroot: adds folders to the launcher's library, as its "Dossiers…"
// command does, without starting the launcher (a sandbox's second root, a
// script that sets up a machine).
#include "Catalogue.h"
#include "GamePaths.h"

#include <platform/Platform.h>

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fputs("Usage: libraryroot FOLDER...\n"
                   "Adds each folder to the library's roots (the catalogue in the user's local data folder).\n",
                   stderr);
        return 2;
    }
    library::OpenOptions options;
    options.file = library::defaultCatalogueFile();
    // A catalogue made here starts with the launcher's own default root.
    const std::string documents = platform::documentsFolder();
    if (!documents.empty())
        options.defaultRoot = logic::gameUserFolder(documents);
    library::OpenReport report;
    const auto catalogue = library::Catalogue::open(options, report);
    for (const std::string& line : report.logLines)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (report.inMemory) {
        std::fprintf(stderr, "%s\n", report.message.c_str());
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        catalogue->addRoot(argv[i]);
    if (!catalogue->lastError().empty()) {
        std::fprintf(stderr, "%s\n", catalogue->lastError().c_str());
        return 1;
    }
    return 0;
}
