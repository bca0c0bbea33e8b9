#include <fcntl.h>
#include <io.h>

#include "files/readable_file.h"
#include "files/shared_file_win.h"

namespace tls1 {

// By the wide name, so that a file in a folder whose name lies outside the ANSI code page can be
// read too; as bytes, so that a Ctrl-Z before the PEM block does not end the file.
ReadableFile openFileForReading(const boost::filesystem::path& path) {
    const std::wstring& name = path.native();
    if (name.empty() || name.find(L'\0') != std::wstring::npos) return nullptr;
    DWORD error = 0;
    const int descriptor = openSharedFile(name.c_str(), GENERIC_READ, OPEN_EXISTING,
                                          _O_RDONLY | _O_BINARY, nullptr, error);
    if (descriptor < 0) return nullptr;
    if (!isDiskFile(descriptor)) {
        _close(descriptor);
        return nullptr;
    }
    ReadableFile file(_wfdopen(descriptor, L"rb"));
    if (!file) _close(descriptor);
    return file;
}

}  // namespace tls1
