// Windows: how the library opens every file it reads or writes. Each open shares reading,
// writing and deletion with every other opener, so that a file the library holds (a key being
// read by sign on another thread) never keeps a generation from replacing it, and no handle is
// inherited by a child process.
#pragma once

#include <windows.h>

namespace tls1 {

// Opens or creates the file by its wide name with CreateFileW (`access` GENERIC_READ or
// GENERIC_WRITE, `disposition` OPEN_EXISTING or CREATE_NEW, `security` null for the folder's
// rules) and gives it to the C runtime with `runtimeFlags` (_O_RDONLY or _O_WRONLY, and _O_BINARY
// or _O_TEXT). -1 when that fails; `error` then holds the system's error code.
int openSharedFile(const wchar_t* path, DWORD access, DWORD disposition, int runtimeFlags,
                   SECURITY_ATTRIBUTES* security, DWORD& error) noexcept;

// Whether the open descriptor is a file on a disk, not a pipe, a console or another device.
bool isDiskFile(int descriptor) noexcept;

}  // namespace tls1
