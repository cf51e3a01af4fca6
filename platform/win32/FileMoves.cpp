// Renaming a file and moving it to the recycle bin, Windows side.
#include <platform/Platform.h>

#include "WinText.h"

#include <shellapi.h>

namespace platform {

using win32::widen;

RenameResult moveEntry(const std::string& from, const std::string& to)
{
    const std::wstring source = widen(from);
    const std::wstring target = widen(to);
    if (source != target
        && CompareStringOrdinal(source.c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL) {
        // A change of letter case alone: through a name of its own, as a
        // file system may take the new name for the file it already is.
        const std::wstring between = widen(extractFilePath(from) + temporaryFileName());
        if (!MoveFileExW(source.c_str(), between.c_str(), 0))
            return RenameResult::Failed;
        if (MoveFileExW(between.c_str(), target.c_str(), 0))
            return RenameResult::Renamed;
        const DWORD reason = GetLastError();
        MoveFileExW(between.c_str(), source.c_str(), 0);
        SetLastError(reason);
        return RenameResult::Failed;
    }
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0)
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
