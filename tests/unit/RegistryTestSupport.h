// A registry for one test, and a few ways to look into it.
//
// POSIX: the stand-in's file lives in a fresh configuration folder
// (XDG_CONFIG_HOME points at a temporary folder for the test's lifetime).
// Windows: the real registry; the keys the test names are removed before and
// after it, in both registry views.
#pragma once

#include "EnvironmentOverride.h"
#include "TestFolder.h"

#include <platform/Platform.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace registrytest {

using platform::Registry;
using platform::RegistryRoot;

struct KeyRef {
    RegistryRoot root;
    std::string path;
};

inline void deleteEverywhere(const KeyRef& key)
{
    for (const auto view : {Registry::View::Native, Registry::View::Wow64_32}) {
        Registry registry(key.root, Registry::Access::ReadWrite, view);
        registry.deleteKey(key.path);
    }
}

class ScratchRegistry {
public:
    explicit ScratchRegistry(std::vector<KeyRef> keys) : keys_(std::move(keys))
    {
        for (const KeyRef& key : keys_)
            deleteEverywhere(key);
    }
    ~ScratchRegistry()
    {
        for (const KeyRef& key : keys_)
            deleteEverywhere(key);
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // A temporary folder that lives as long as the registry.
    const testfolder::TempFolder& folder() const { return folder_; }

private:
    std::vector<KeyRef> keys_;
    testfolder::TempFolder folder_;
#ifndef _WIN32
    testenv::EnvironmentOverride configHome_{"XDG_CONFIG_HOME", folder_.root()};
#endif
};

inline bool keyExists(RegistryRoot root, const std::string& key,
                      Registry::View view = Registry::View::Native)
{
    Registry registry(root, Registry::Access::ReadOnly, view);
    return registry.openKey(key, false);
}

// The value's text; nullopt when the key is missing.
inline std::optional<std::string> valueOf(RegistryRoot root, const std::string& key,
                                          const std::string& name = "")
{
    Registry registry(root, Registry::Access::ReadOnly);
    if (!registry.openKey(key, false))
        return std::nullopt;
    return registry.readString(name);
}

inline void writeValue(RegistryRoot root, const std::string& key, const std::string& name,
                       const std::string& value, Registry::View view = Registry::View::Native)
{
    Registry registry(root, Registry::Access::ReadWrite, view);
    if (!registry.openKey(key, true))
        throw platform::RegistryWriteError("cannot create " + key);
    registry.writeString(name, value);
}

// A value of a type other than string (a DWORD), which the Registry class
// cannot write itself.
inline void writeDword(RegistryRoot root, const std::string& key, const std::string& name)
{
#ifdef _WIN32
    const auto wide = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
    HKEY opened = nullptr;
    RegCreateKeyExW(root == RegistryRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE,
                    wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
    const DWORD one = 1;
    RegSetValueExW(opened, wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                   sizeof one);
    RegCloseKey(opened);
#else
    const std::string rootName =
        root == RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_LOCAL_MACHINE";
    std::filesystem::create_directories(
        std::filesystem::path(platform::registryFilePath()).parent_path());
    std::ofstream(platform::registryFilePath(), std::ios::app)
        << "\n[" << rootName << "\\" << key << "]\n"
        << (name.empty() ? std::string("@") : '"' + name + '"') << "=dword:00000001\n";
#endif
}

} // namespace registrytest
