/*
 * Ties a file extension to a command line in the registry and unties it again.
 * applyAssociationTick picks the direction: a tick derives the command and the icon path from the
 * executable's path and hands them to RegisterFileType, which writes each value through
 * WriteRegString; an unticked box leads to UnregisterFileType. Both directions find the class
 * through the extension key's default value, so a removal follows the class name that a
 * registration kept or made. The removal asks the user before its first deletion and then works
 * from the innermost key outwards.
 */
#include "FileAssociation.h"

#include <algorithm>
#include <exception>

namespace logic {

namespace {

using platform::Registry;
using platform::RegistryRoot;

constexpr const char* kWriteErrorMessage = "erreur d'écriture dans la base de registre";

// Equal when only the letters a to z differ in case.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The form of std::equal with both ends also compares the lengths, so "ndm" and "ndm_file"
    // differ without a read past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

void WriteRegString(RegistryRoot root, const std::string& key, const std::string& name,
                    const std::string& value, UserInterface& ui)
{
    try {
        Registry registry(root);
        // Only a finished write returns early; an open that gives false and an exception both end
        // at the message below.
        if (registry.openKey(key, true)) {
            registry.writeString(name, value);
            return;
        }
    } catch (const std::exception&) {
    }
    ui.showMessage(kWriteErrorMessage);
}

void RegisterFileType(const std::string& ext, const std::string& command,
                      const std::string& description, const std::string& icon,
                      const std::string& verb, bool setDefault, UserInterface& ui)
{
    const std::string extensionKey = "." + ext;
    std::string className;
    {
        // The block ends this object's life before WriteRegString opens the same key through a
        // Registry of its own.
        Registry registry(RegistryRoot::ClassesRoot);
        try {
            registry.openKey(extensionKey, true);
            className = registry.readString("");
        } catch (const std::exception&) {
            // The registration goes on after a failed read: the empty name leads to the fallback,
            // so "ndm" gets the class "ndm_file".
            ui.showMessage(kWriteErrorMessage);
            className.clear();
        }
    }
    if (className.empty())
        className = ext + "_file";
    const std::string theVerb = verb.empty() ? kAssociationVerb : verb;
    const std::string shellKey = className + "\\shell\\";

    // Each call reports for itself, so a failed write does not keep the later ones from being
    // tried. With "ndm", "ndm_file" and "Open", the command lands in ndm_file\shell\Open\command.
    WriteRegString(RegistryRoot::ClassesRoot, extensionKey, "", className, ui);
    WriteRegString(RegistryRoot::ClassesRoot, shellKey + theVerb + "\\command", "", command, ui);
    if (setDefault)
        WriteRegString(RegistryRoot::ClassesRoot, shellKey, "", theVerb, ui);
    if (!description.empty())
        WriteRegString(RegistryRoot::ClassesRoot, shellKey + theVerb + "\\", "", description, ui);
    if (!icon.empty())
        WriteRegString(RegistryRoot::ClassesRoot, className + "\\DefaultIcon", "", icon, ui);
}

void UnregisterFileType(const std::string& ext, const std::string& verb, UserInterface& ui,
                        const std::function<void()>& tickAgain)
{
    const std::string extensionKey = "." + ext;
    Registry registry(RegistryRoot::ClassesRoot);

    std::string className;
    if (registry.openKey(extensionKey, false))
        className = registry.readString("");
    registry.closeKey();
    if (className.empty()) {
        ui.showMessage("Pas d'association trouvée pour ces données.");
        return;
    }

    const std::string shellKey = className + "\\shell\\";
    const std::string verbKey = shellKey + verb;
    // The key is opened here only to learn whether the verb is registered, before the user is
    // asked anything.
    if (!registry.openKey(verbKey + "\\command", false)) {
        ui.showMessage("Erreur d'ouverture de clé sans doute association inexistante");
        return;
    }
    if (!ui.confirm("Ok pour supprimer toute association avec l'extension .ndm")) {
        // Nothing may be deleted after this call, since the association may have been written anew
        // inside it.
        tickAgain();
        return;
    }

    registry.closeKey();
    // The paths given to deleteKey below begin with the class name, so the root has to be the open
    // key.
    if (!registry.openKey("", false)) {
        ui.showMessage("Erreur d'ouverture de clé");
        return;
    }
    if (!registry.deleteKey(verbKey + "\\command"))
        ui.showMessage("erreur " + className + "shell\\" + verb + "\\command");
    registry.deleteKey(verbKey);

    // Other verbs keep the class's shell key, and with it the extension key.
    registry.closeKey();
    if (registry.openKey(shellKey, false) && registry.hasSubKeys())
        return;
    registry.closeKey();
    registry.openKey("", false);
    registry.deleteKey(shellKey);
    registry.closeKey();

    // The extension key goes only when it holds nothing but the class name.
    if (registry.openKey(extensionKey, false)
        && sameIgnoringCase(registry.readString(""), className)) {
        // className is not empty here, so the match shows that the default value exists; a count
        // of one then means it is the only value.
        const Registry::KeyInfo info = registry.keyInfo();
        if (info.values == 1 && info.subKeys == 0) {
            registry.closeKey();
            registry.openKey("", false);
            registry.deleteKey(extensionKey);
        }
    }
}

std::string associationCommand(const std::string& exePath)
{
    // The quotes keep a path with spaces in one argument, both for the program and for the demo
    // that the shell puts in place of %1.
    return "\"" + exePath + "\" \"%1\"";
}

std::string associationIcon(const std::string& exeFolderWithSep)
{
    return exeFolderWithSep + kAssociationIconName;
}

void applyAssociationTick(bool ticked, const std::string& exePath, UserInterface& ui,
                          const std::function<void()>& tickAgain)
{
    if (ticked)
        RegisterFileType(kDemoExtension, associationCommand(exePath), kAssociationDescription,
                         associationIcon(platform::extractFilePath(exePath)), kAssociationVerb,
                         true, ui);
    else
        UnregisterFileType(kDemoExtension, kAssociationVerb, ui, tickAgain);
}

} // namespace logic
