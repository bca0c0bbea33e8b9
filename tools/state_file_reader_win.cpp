#include <windows.h>

#include "state_file_reader.h"
#include "system_reason.h"

namespace tls1 {
namespace tool {

struct StateFileReader::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

StateFileReader::StateFileReader(const std::string& path) : m_handle(std::make_unique<Handle>()) {
    // The link itself is opened, not what it points to; shared as the pair's other readers
    // share, so that reading never stands in a renewal's way. A directory opens too (backup
    // semantics), to be refused as no regular file.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    m_handle->file = CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, flags, nullptr);
    if (m_handle->file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_reason = systemReason(error);
        m_opened = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Opened::kMissing
                                                                                  : Opened::kFailed;
        return;
    }
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool link = GetFileInformationByHandle(m_handle->file, &facts) != 0 &&
                      (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    m_opened = link ? Opened::kLink : Opened::kFile;
}

StateFileReader::~StateFileReader() = default;

bool StateFileReader::isRegularFile() const {
    BY_HANDLE_FILE_INFORMATION facts{};
    return GetFileType(m_handle->file) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(m_handle->file, &facts) != 0 &&
           (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool StateFileReader::read(std::string& bytes, std::size_t limit) {
    char buffer[65536];
    while (limit > 0) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(limit < sizeof buffer ? limit : sizeof buffer);
        if (ReadFile(m_handle->file, buffer, wanted, &count, nullptr) == 0) {
            m_reason = systemReason(GetLastError());
            return false;
        }
        if (count == 0) return true;
        bytes.append(buffer, count);
        limit -= count;
    }
    return true;
}

}  // namespace tool
}  // namespace tls1
