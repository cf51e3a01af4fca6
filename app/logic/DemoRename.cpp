/*
 * Checks the name a player typed for a demo, then moves the file to it within its own folder.
 * renameDemo tests the raw text with fileNameProblem and the completed name with demoBaseProblem,
 * and reaches the move only when both return an empty string. An empty message stands for success
 * throughout, so a refusal must carry text.
 */
#include "DemoRename.h"

#include <platform/Platform.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace logic {

namespace {

std::string upper(std::string text)
{
    // toupper is undefined for negative values, which accented bytes give where char is signed,
    // hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool reservedByWindows(const std::string& name)
{
    // The device names are kept whatever extension follows them.
    const std::string stem = upper(name.substr(0, name.find('.')));
    static const std::array<const char*, 4> devices = {"CON", "PRN", "AUX", "NUL"};
    if (std::find_if(devices.begin(), devices.end(), [&](const char* d) { return stem == d; }) != devices.end())
        return true;
    // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)
        && stem[3] >= '1' && stem[3] <= '9';
}

const std::string kExtension = ".ndm";

bool endsWithExtension(const std::string& name)
{
    // The size test comes first: on a shorter name the subtraction would wrap and substr would
    // throw.
    return name.size() >= kExtension.size() && upper(name.substr(name.size() - kExtension.size())) == upper(kExtension);
}

} // namespace

std::string fileNameProblem(const std::string& name)
{
    if (name.empty())
        return "Le nom ne peut pas être vide.";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return "Le nom ne peut contenir aucun des caractères \\ / : * ? \" < > | ni de caractère de contrôle.";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "Le nom ne peut pas finir par un point ou une espace.";
    if (reservedByWindows(name))
        return "« " + name + " » est un nom réservé par Windows.";
    return {};
}

std::string demoFileName(const std::string& typed)
{
    return endsWithExtension(typed) ? typed : typed + kExtension;
}

std::string demoBaseProblem(const std::string& typed)
{
    const std::string name = demoFileName(typed);
    // The completed name ends with the extension, so the subtraction cannot wrap; "  .NDM" leaves
    // two blanks, which count as no name.
    const std::string base = name.substr(0, name.size() - kExtension.size());
    if (base.find_first_not_of(' ') != std::string::npos)
        return {};
    return "Donnez un nom à la démo avant « " + kExtension + " ».";
}

RenameOutcome renameDemo(const std::string& path, const std::string& typedName)
{
    RenameOutcome outcome{path, {}};
    // The first problem in list order wins: an empty name fails both checks and is reported as
    // empty.
    for (std::string problem : {fileNameProblem(typedName), demoBaseProblem(typedName)}) {
        if (!problem.empty()) {
            outcome.message = std::move(problem);
            return outcome;
        }
    }
    const std::string name = demoFileName(typedName);
    const std::string target = platform::extractFilePath(path) + name;
    switch (platform::moveEntry(path, target)) {
    case platform::RenameResult::Renamed:
        outcome.newPath = target;
        break;
    case platform::RenameResult::Exists:
        outcome.message = "Un fichier nommé « " + name + " » existe déjà dans ce dossier.";
        break;
    case platform::RenameResult::Failed: {
        // Fetched right after the move, before another call can replace the system's last error.
        const std::string reason = platform::lastErrorText();
        outcome.message = "Impossible de renommer " + path + " en « " + name + " »" + (reason.empty() ? "." : " :\n" + reason);
        break;
    }
    }
    return outcome;
}

} // namespace logic
