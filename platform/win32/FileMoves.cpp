// Renaming a file and moving it to the recycle bin, Windows side.
#include <platform/Platform.h>

#include "WinText.h"

#include <shellapi.h>

namespace platform {

using win32::widen;

RenameResult renameFile(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced;
    // a change of letter case alone renames the file itself.
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_COPY_ALLOWED) != 0)
        return RenameResult::Renamed;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? RenameResult::Exists
                                                                       : RenameResult::Failed;
}

TrashResult moveToTrash(const std::string& path)
{
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return TrashResult::Failed;
    // The shell deletes for good, without a word, a file whose drive has no
    // recycle bin: ask the drive first.
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH))
        return TrashResult::NoTrash;
    SHQUERYRBINFO bin{};
    bin.cbSize = sizeof bin;
    if (FAILED(SHQueryRecycleBinW(volume, &bin)))
        return TrashResult::NoTrash;

    std::wstring from = wide;
    from.push_back(L'\0'); // the list of paths ends with two NULs
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    if (SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted)
        return TrashResult::Failed;
    return GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? TrashResult::Trashed : TrashResult::Failed;
}

} // namespace platform
