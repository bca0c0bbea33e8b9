#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "files/read_limit.h"
#include "files/target_directory.h"

namespace tls1 {
namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

struct HandleCloser {
    void operator()(void* handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The process's user as SDDL text ("S-1-5-21-..."); empty when it cannot be had.
std::wstring currentUserSid() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    const Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid,
                                &text)) {
        return {};
    }
    const LocalMemory owned(text);
    return text;
}

// Full access for the user alone, SYSTEM and Administrators, as Windows' own key stores have it,
// and nothing inherited from the folder.
LocalMemory ownerOnlyDescriptor() {
    const std::wstring user = currentUserSid();
    if (user.empty()) return nullptr;
    const std::wstring text = L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return nullptr;
    }
    return LocalMemory(descriptor);
}

int openWide(const boost::filesystem::path& path, int flags, int mode) {
    int descriptor = -1;
    if (_wsopen_s(&descriptor, path.c_str(), flags | _O_NOINHERIT, _SH_DENYRW, mode) != 0) {
        return -1;
    }
    return descriptor;
}

// The file created with the owner-only descriptor from its first byte, as a C runtime
// descriptor in text mode; -1 when that fails.
int createOwnerOnly(const boost::filesystem::path& path, bool& denied) {
    const LocalMemory descriptor = ownerOnlyDescriptor();
    if (!descriptor) return -1;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        denied = GetLastError() == ERROR_ACCESS_DENIED;
        file.release();
        return -1;
    }
    const int result = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_WRONLY | _O_TEXT);
    if (result >= 0) file.release();  // the descriptor owns the handle now
    return result;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (m_descriptor >= 0) _close(m_descriptor);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) _close(m_descriptor);
        m_descriptor = other.release();
    }
    return *this;
}

bool FileDescriptor::close() noexcept { return m_descriptor < 0 || _close(release()) == 0; }

TargetDirectory::TargetDirectory(const boost::filesystem::path& directory) : m_path(directory) {
    // Held without FILE_SHARE_DELETE: the folder cannot be renamed or removed while it is open.
    const HANDLE handle = CreateFileW(m_path.empty() ? L"." : m_path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        return;
    }
    m_native = reinterpret_cast<std::intptr_t>(handle);
}

TargetDirectory::~TargetDirectory() {
    if (m_native != -1) CloseHandle(reinterpret_cast<HANDLE>(m_native));
}

bool TargetDirectory::opened() const noexcept { return m_native != -1; }

FileDescriptor TargetDirectory::createFile(const FileName& name, NewFileAccess access,
                                           bool& denied) const {
    denied = false;
    const boost::filesystem::path path = m_path / name;
    if (access == NewFileAccess::ownerOnly) return FileDescriptor(createOwnerOnly(path, denied));
    // Text mode, as the PEM files were always written on Windows.
    FileDescriptor file(
        openWide(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT, _S_IREAD | _S_IWRITE));
    denied = !file && errno == EACCES;
    return file;
}

FileDescriptor TargetDirectory::openForWriting(const FileName& name) const {
    const boost::filesystem::path path = m_path / name;
    if (!plainFile(name)) return {};
    return FileDescriptor(openWide(path, _O_WRONLY | _O_TEXT, 0));
}

std::optional<FileAttributes> TargetDirectory::plainFile(const FileName& name) const {
    const DWORD attributes = GetFileAttributesW((m_path / name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return std::nullopt;
    }
    return FileAttributes{};
}

bool TargetDirectory::holds(const FileName& name) const {
    return GetFileAttributesW((m_path / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> TargetDirectory::readFile(const FileName& name) const {
    if (!plainFile(name)) return std::nullopt;
    const FileDescriptor file(openWide(m_path / name, _O_RDONLY | _O_BINARY, 0));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const int length = _read(file.get(), buffer, sizeof buffer);
        if (length < 0) return std::nullopt;
        if (length == 0) return content;
        content.append(buffer, static_cast<std::size_t>(length));
        if (content.size() > kMaxReadBytes) return std::nullopt;
    }
}

bool TargetDirectory::rename(const FileName& from, const FileName& to) const noexcept {
    return MoveFileExW((m_path / from).c_str(), (m_path / to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool TargetDirectory::remove(const FileName& name) const noexcept {
    return DeleteFileW((m_path / name).c_str()) != 0;
}

// The renames are written through; there is no directory to flush.
void TargetDirectory::sync() const noexcept {}

bool syncFile(int descriptor) noexcept { return _commit(descriptor) == 0; }

bool truncateFile(int descriptor) noexcept { return _chsize_s(descriptor, 0) == 0; }

void useBinaryMode(int descriptor) noexcept { _setmode(descriptor, _O_BINARY); }

// No owner, group or mode bits: the files keep the access rules they were made with.
std::optional<FileAttributes> attributesOf(int /*descriptor*/) noexcept { return FileAttributes{}; }

bool setMode(int /*descriptor*/, unsigned /*mode*/) noexcept { return true; }

bool takeOwnership(int /*descriptor*/, const FileAttributes& /*replaced*/) noexcept { return true; }

}  // namespace tls1
