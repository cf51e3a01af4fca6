#include "GameVersion.h"

#include <platform/Platform.h>

namespace logic {

std::string ReadGameVersion()
{
    using platform::Registry;
    for (const Registry::View view : {Registry::View::Wow64_32, Registry::View::Native}) {
        Registry registry(platform::RegistryRoot::LocalMachine, Registry::Access::ReadOnly, view);
        if (!registry.openKey("\\SOFTWARE\\Id\\ET - QUAKE Wars", false))
            continue;
        std::string version = registry.readString("Version");
        if (!version.empty())
            return version;
    }
    return {};
}

} // namespace logic
