/*
 * Reads the installed game's version from the registry and words the message for an unknown one.
 * The first registry view with a non-empty text wins, and an empty result stands for unknown.
 */
#include "GameVersion.h"

#include <platform/Platform.h>

namespace logic {

std::string ReadGameVersion()
{
    using platform::Registry;
    for (const Registry::View view : {Registry::View::Wow64_32, Registry::View::Native}) {
        Registry registry(platform::RegistryRoot::LocalMachine, Registry::Access::ReadOnly, view);
        // A view without the key is passed over, as is one whose value is empty, so the native
        // view still gets its turn.
        if (!registry.openKey(std::string("\\") + kGameVersionKey, false))
            continue;
        std::string version = registry.readString(kGameVersionValue);
        if (!version.empty())
            return version;
    }
    return {};
}

std::string unknownGameVersionMessage()
{
    std::string message = std::string("La version du jeu installé n'a pas pu être lue : elle est "
                                      "cherchée dans la base de registre, clé HKEY_LOCAL_MACHINE\\")
        + kGameVersionKey + ", valeur " + kGameVersionValue;
    if (const std::string file = platform::registryFilePath(); !file.empty())
        message += " (fichier " + file + ")";
    return message + ". Aucune démo ne peut être lancée.";
}

} // namespace logic
