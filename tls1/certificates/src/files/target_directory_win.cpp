#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <new>
#include <string>

#include "files/access_rules_win.h"
#include "files/read_limit.h"
#include "files/shared_file_win.h"
#include "files/target_directory.h"

namespace tls1 {
namespace {

// A new file, in text mode as the PEM files were always written on Windows, opened so that its
// access rules can be set through it; with the owner-only descriptor from its first byte when
// asked. -1 when that fails.
int createNew(const boost::filesystem::path& path, NewFileAccess access, bool& denied) {
    LocalMemory ownerOnly;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (access == NewFileAccess::ownerOnly) {
        ownerOnly = ownerOnlyDescriptor();
        if (!ownerOnly) return -1;
        attributes.lpSecurityDescriptor = ownerOnly.get();
    }
    DWORD error = 0;
    const int descriptor = openSharedFile(path.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                                          CREATE_NEW, _O_WRONLY | _O_TEXT, &attributes, error);
    denied = descriptor < 0 && error == ERROR_ACCESS_DENIED;
    return descriptor;
}

// A plain file, neither a folder nor a link (a reparse point).
bool isPlainFile(const boost::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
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
    return FileDescriptor(createNew(m_path / name, access, denied));
}

FileDescriptor TargetDirectory::openForWriting(const FileName& name) const {
    if (!isPlainFile(m_path / name)) return {};
    DWORD error = 0;
    return FileDescriptor(openSharedFile((m_path / name).c_str(), GENERIC_WRITE, OPEN_EXISTING,
                                         _O_WRONLY | _O_TEXT, nullptr, error));
}

std::optional<FileAttributes> TargetDirectory::plainFile(const FileName& name) const {
    if (!isPlainFile(m_path / name)) return std::nullopt;
    FileAttributes attributes;
    attributes.accessRules = daclOf(m_path / name);
    return attributes;
}

bool TargetDirectory::holds(const FileName& name) const {
    return GetFileAttributesW((m_path / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> TargetDirectory::readFile(const FileName& name) const {
    if (!isPlainFile(m_path / name)) return std::nullopt;
    DWORD error = 0;
    const FileDescriptor file(openSharedFile((m_path / name).c_str(), GENERIC_READ, OPEN_EXISTING,
                                             _O_RDONLY | _O_BINARY, nullptr, error));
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

bool TargetDirectory::rename(const FileName& from, const FileName& to,
                             bool& targetHeld) const noexcept {
    targetHeld = false;
    if (MoveFileExW((m_path / from).c_str(), (m_path / to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    // A file open without delete sharing refuses to be replaced: with a sharing or lock
    // violation, or (as Wine does for any open file) access denied.
    const DWORD error = GetLastError();
    targetHeld = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                 (error == ERROR_ACCESS_DENIED && isPlainFile(m_path / to));
    return false;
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

void takeAccessRules(int descriptor, const FileAttributes& replaced, TakenRules rules) noexcept {
    try {
        std::string taken = takenDacl(replaced.accessRules, rules);
        if (taken.empty()) return;
        const auto security = reinterpret_cast<PSECURITY_DESCRIPTOR>(&taken[0]);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!GetSecurityDescriptorControl(security, &control, &revision)) return;
        // Set as it stands, the folder's entries included: SetSecurityInfo would work them out
        // anew, which Wine does from the file's old protection, not the new one.
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION);
        SetKernelObjectSecurity(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), what,
                                security);
    } catch (const std::bad_alloc&) {
        // Without memory the file keeps the rules it was created with (a key's are owner-only).
    }
}

bool keyRulesKeptInPlace(const FileAttributes& key) noexcept {
    try {
        return keyKeepsItsDacl(key.accessRules);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace tls1
