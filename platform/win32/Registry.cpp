// The Windows registry through the wide-character calls.
#include <platform/Platform.h>

#include "WinText.h"

#include <windows.h>

#include <utility>

namespace platform {

std::string registryFilePath()
{
    return {}; // the real registry: no file
}

namespace {

// A key name as the registry calls take it: UTF-16, without the trailing
// backslashes that key paths such as "ndm_file\shell\" carry.
std::wstring subKeyName(std::string name)
{
    while (!name.empty() && name.back() == '\\')
        name.pop_back();
    return win32::widen(name);
}

std::string beforeNul(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

struct Registry::Impl {
    HKEY root = nullptr;
    Access access = Access::ReadWrite;
    REGSAM view = 0;
    HKEY current = nullptr;

    REGSAM rights() const
    {
        return (access == Access::ReadOnly ? KEY_READ : KEY_ALL_ACCESS) | view;
    }

    // The handle a key name is taken below, and the name below it: the root
    // for "" and for a leading backslash, otherwise the open key if any.
    std::pair<HKEY, std::wstring> locate(const std::string& key) const
    {
        if (key.empty())
            return {root, L""};
        if (key.front() == '\\')
            return {root, subKeyName(key.substr(1))};
        return {current ? current : root, subKeyName(key)};
    }

    void close()
    {
        if (current)
            RegCloseKey(current);
        current = nullptr;
    }
};

Registry::Registry(RegistryRoot root, Access access, View view)
    : impl_(std::make_unique<Impl>())
{
    impl_->root = root == RegistryRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
    impl_->access = access;
    impl_->view = view == View::Wow64_32 ? KEY_WOW64_32KEY : 0;
}

Registry::~Registry()
{
    impl_->close();
}

bool Registry::openKey(const std::string& key, bool canCreate)
{
    const auto [base, name] = impl_->locate(key);
    HKEY opened = nullptr;
    LONG result;
    if (canCreate && impl_->access == Access::ReadWrite && !name.empty())
        result = RegCreateKeyExW(base, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 impl_->rights(), nullptr, &opened, nullptr);
    else
        result = RegOpenKeyExW(base, name.c_str(), 0, impl_->rights(), &opened);
    if (result != ERROR_SUCCESS)
        return false;
    impl_->close();
    impl_->current = opened;
    return true;
}

void Registry::closeKey()
{
    impl_->close();
}

std::string Registry::readString(const std::string& name)
{
    if (!impl_->current)
        return {};
    const std::wstring valueName = win32::widen(name);
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(impl_->current, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS || size == 0)
        return {}; // missing, or no data whatever its type
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw RegistryTypeError::forValue(name);
    std::wstring data;
    do {
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        result = RegQueryValueExW(impl_->current, valueName.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size);
    } while (result == ERROR_MORE_DATA);
    if (result != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw RegistryTypeError::forValue(name);
    data.resize(size / sizeof(wchar_t));
    // The text up to the first NUL, not expanded.
    data.resize(data.find(L'\0') == std::wstring::npos ? data.size() : data.find(L'\0'));
    return win32::narrow(data);
}

void Registry::writeString(const std::string& name, const std::string& value)
{
    const std::wstring data = win32::widen(beforeNul(value));
    LONG result = ERROR_INVALID_HANDLE;
    if (impl_->current && impl_->access == Access::ReadWrite)
        result = RegSetValueExW(impl_->current, win32::widen(name).c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (result != ERROR_SUCCESS)
        throw RegistryWriteError("Impossible d'écrire la valeur '" + name + "'");
}

bool Registry::deleteKey(const std::string& key)
{
    if (impl_->access == Access::ReadOnly)
        return false;
    const auto [base, name] = impl_->locate(key);
    if (name.empty())
        return false; // never the root or the open key itself
    // Empty the key, then remove it, both in the object's registry view.
    HKEY target = nullptr;
    if (RegOpenKeyExW(base, name.c_str(), 0, KEY_ALL_ACCESS | impl_->view, &target)
        != ERROR_SUCCESS)
        return false;
    const LONG emptied = RegDeleteTreeW(target, nullptr);
    RegCloseKey(target);
    return emptied == ERROR_SUCCESS
           && RegDeleteKeyExW(base, name.c_str(), impl_->view, 0) == ERROR_SUCCESS;
}

bool Registry::hasSubKeys()
{
    return keyInfo().subKeys > 0;
}

Registry::KeyInfo Registry::keyInfo()
{
    KeyInfo info;
    if (!impl_->current)
        return info;
    DWORD subKeys = 0;
    DWORD values = 0;
    if (RegQueryInfoKeyW(impl_->current, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                         &values, nullptr, nullptr, nullptr, nullptr)
        == ERROR_SUCCESS) {
        info.subKeys = subKeys;
        info.values = values;
    }
    return info;
}

} // namespace platform
