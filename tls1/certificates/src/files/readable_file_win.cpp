#include <fcntl.h>
#include <io.h>
#include <share.h>

#include "files/readable_file.h"

namespace tls1 {

// By the wide name, so that a file in a folder whose name lies outside the ANSI code page can be
// read too.
std::FILE* openFileForReading(const boost::filesystem::path& path) {
    const std::wstring& name = path.native();
    if (name.empty() || name.find(L'\0') != std::wstring::npos) return nullptr;
    int descriptor = -1;
    if (_wsopen_s(&descriptor, name.c_str(), _O_RDONLY | _O_TEXT | _O_NOINHERIT, _SH_DENYNO, 0) !=
        0) {
        return nullptr;
    }
    std::FILE* const file = _wfdopen(descriptor, L"r");
    if (file == nullptr) _close(descriptor);
    return file;
}

}  // namespace tls1
