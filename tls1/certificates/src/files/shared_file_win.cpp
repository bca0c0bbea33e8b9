#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "files/shared_file_win.h"

namespace tls1 {

int openSharedFile(const wchar_t* path, DWORD access, DWORD disposition, int runtimeFlags,
                   SECURITY_ATTRIBUTES* security, DWORD& error) noexcept {
    error = ERROR_SUCCESS;
    // The attributes say whether the handle is inherited; without them it is not.
    if (security != nullptr) security->bInheritHandle = FALSE;
    const HANDLE handle =
        CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return -1;
    }
    // The descriptor owns the handle from here and closes it with _close.
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), runtimeFlags);
    if (descriptor < 0) {
        error = ERROR_TOO_MANY_OPEN_FILES;
        CloseHandle(handle);
    }
    return descriptor;
}

bool isDiskFile(int descriptor) noexcept {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_DISK;
}

}  // namespace tls1
