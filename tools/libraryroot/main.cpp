// libraryroot: adds folders to the launcher's library, as its "Dossiers…"
// command does, without starting the launcher (a sandbox's second root, a
// script that sets up a machine).
#include "Catalogue.h"
#include "GamePaths.h"

#include <platform/Platform.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int run(const std::vector<std::string>& folders)
{
    if (folders.empty()) {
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
    for (const std::string& folder : folders)
        catalogue->addRoot(folder);
    if (!catalogue->lastError().empty()) {
        std::fprintf(stderr, "%s\n", catalogue->lastError().c_str());
        return 1;
    }
    return 0;
}

} // namespace

#ifdef _WIN32
// The wide entry point gives every folder whatever the code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::u8string text = std::filesystem::path(argv[i]).u8string();
        folders.emplace_back(text.begin(), text.end());
    }
    return run(folders);
}
#else
int main(int argc, char* argv[])
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
