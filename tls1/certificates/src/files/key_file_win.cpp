#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "files/key_file.h"
#include "files/shared_file_win.h"

namespace tls1 {
namespace {

// 100-ns ticks since 1601 to nanoseconds since 1970.
std::int64_t unixNanoseconds(const FILETIME& time) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kTicksFrom1601To1970) * 100;
}

}  // namespace

// The wide name opens every file, whatever the code page; binary mode, as PEM reading takes
// either line end. Shared for deletion too, so that a generation can replace the file while it
// is read here.
KeyFile::KeyFile(const boost::filesystem::path& path) noexcept : m_descriptor(-1) {
    if (path.empty()) return;
    DWORD error = 0;
    m_descriptor = openSharedFile(path.c_str(), GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY,
                                  nullptr, error);
}

KeyFile::~KeyFile() {
    if (m_descriptor >= 0) ::_close(m_descriptor);
}

std::optional<FileIdentity> KeyFile::identity() const noexcept {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(m_descriptor));
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity.modifiedNs = unixNanoseconds(information.ftLastWriteTime);
    identity.changedNs = identity.modifiedNs;
    return identity;
}

std::optional<std::string> KeyFile::content() const {
    std::string text;
    char buffer[4096];
    for (;;) {
        const int count = ::_read(m_descriptor, buffer, sizeof buffer);
        if (count == 0) return text;
        if (count < 0) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace tls1
