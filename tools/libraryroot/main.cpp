// libraryroot: adds, removes and lists the library's root folders, as the
// launcher's "Dossiers…" command does, without starting the launcher (a
// sandbox's second root, a script that sets up a machine).
#include "Catalogue.h"
#include "GamePaths.h"

#include <platform/Platform.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Turns the command line into one action on the library's catalogue, adding, removing or listing
// roots, and gives the exit status. Both entry points only gather the arguments, as UTF-8 on
// Windows, and hand them to run(). There the whole line is checked before the catalogue is opened,
// so a wrong option changes nothing. Results go to stdout and problems to stderr, which keeps the
// tab-separated output fit for scripts.
const char* const kUsage =
    "Usage: libraryroot [--catalogue-file FILE] FOLDER...\n"
    "       libraryroot [--catalogue-file FILE] --remove FOLDER...\n"
    "       libraryroot [--catalogue-file FILE] --list\n"
    "Adds each folder to the library's roots (the catalogue in the user's local\n"
    "data folder, or FILE).\n"
    "  --remove  removes each folder from the roots, with the demos no other root\n"
    "            covers and their player data (favourite, tags, note); a demo that\n"
    "            another root covers stays, below it. Each removal is printed:\n"
    "            FOLDER<TAB>N demos removed (F favourites, T tagged, N noted).\n"
    "            The game's folder (the default root) cannot be removed.\n"
    "  --list    prints each root, one per line: PATH<TAB>default|other<TAB>online|offline\n"
    "Exit status: 0 when done, 1 when the catalogue could not be opened or\n"
    "written or a folder could not be removed, 2 for a wrong command line.\n";

enum class Action { Add, Remove, List };

int run(const std::vector<std::string>& arguments)
{
    Action action = Action::Add;
    std::string file;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options count only while no folder has been taken: in "A --list" the second word falls
        // through to the unknown-option branch and the run ends with 2. If both --remove and
        // --list come first, the later one wins.
        if (argument == "--remove" && folders.empty())
            action = Action::Remove;
        else if (argument == "--list" && folders.empty())
            action = Action::List;
        else if (argument == "--catalogue-file" && i + 1 < arguments.size() && folders.empty())
            file = arguments[++i];
        else if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            // A --catalogue-file with nothing after it lands here too, and so does a bare "--". A
            // word with a single dash is taken as a folder; one whose name starts with two dashes
            // can be given as ./--name.
            std::fprintf(stderr, "libraryroot: unknown option %s\n%s", argument.c_str(), kUsage);
            return 2;
        } else
            folders.push_back(argument);
    }
    // True for the two wrong pairings: --list with folders (true != false), and adding or removing
    // with none (false != true).
    if ((action == Action::List) != folders.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    library::OpenOptions options;
    options.file = file.empty() ? library::defaultCatalogueFile() : file;
    // The launcher's own default root: a catalogue made here starts with it,
    // and one made elsewhere follows it, as when the launcher starts.
    const std::string documents = platform::documentsFolder();
    if (!documents.empty())
        options.defaultRoot = logic::gameUserFolder(documents);
    library::OpenReport report;
    const auto catalogue = library::Catalogue::open(options, report);
    for (const std::string& line : report.logLines)
        std::fprintf(stderr, "libraryroot: %s\n", line.c_str());
    // A catalogue held in memory ends with the process, so a change made to it would be reported
    // as done and then lost.
    if (report.inMemory) {
        std::fprintf(stderr, "libraryroot: %s\n", report.message.c_str());
        return 1;
    }
    int status = 0;
    switch (action) {
    case Action::List:
        for (const library::Root& root : catalogue->roots())
            std::printf("%s\t%s\t%s\n", root.path.c_str(), root.isDefault ? "default" : "other",
                        root.online ? "online" : "offline");
        break;
    case Action::Add:
        // A folder that fails sets the status but does not stop the ones after it.
        for (const std::string& folder : folders)
            if (!catalogue->addRoot(folder)) {
                std::fprintf(stderr, "libraryroot: %s: %s\n", folder.c_str(), catalogue->lastError().c_str());
                status = 1;
            }
        break;
    case Action::Remove:
        for (const std::string& folder : folders) {
            // Counted before the removal, while the root's demos are still there to count.
            const library::RowCount count = catalogue->rootRemoval(folder);
            // The count's error is tested first: when it failed, removeRoot is not called and the
            // folder stays.
            if (!catalogue->lastError().empty() || !catalogue->removeRoot(folder)) {
                std::fprintf(stderr, "libraryroot: %s: %s\n", folder.c_str(), catalogue->lastError().c_str());
                status = 1;
                continue;
            }
            std::printf("%s\t%zu demos removed (%zu favourites, %zu tagged, %zu noted)\n", folder.c_str(),
                        count.demos, count.favourites, count.tagged, count.noted);
        }
        break;
    }
    // Catches an error no folder reported, such as one left by reading the roots for --list. With
    // status already 1 the message has been printed, so it is not repeated.
    if (!catalogue->lastError().empty() && status == 0) {
        std::fprintf(stderr, "libraryroot: %s\n", catalogue->lastError().c_str());
        status = 1;
    }
    std::fflush(stdout);
    return status;
}

} // namespace

#ifdef _WIN32
// The wide entry point gives every folder whatever the code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // u8string() yields char8_t elements, hence the copy by iterators into a plain string.
        const std::u8string text = std::filesystem::path(argv[i]).u8string();
        arguments.emplace_back(text.begin(), text.end());
    }
    return run(arguments);
}
#else
int main(int argc, char* argv[])
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
