/*
 * Writes a secret file by filling a temporary file beside the target and then moving it into
 * place. The access rules are built first and applied as the temporary file is created, so the
 * bytes are never on disk under looser ones. The temporary file's owner object deletes it on every
 * failure after creation, until it is told that the move succeeded. The order is write, flush,
 * close, move.
 */
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <random>

#include "private_output.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

[[noreturn]] void failWriting(const std::string& path, DWORD error) {
    throw ToolError("cannot write " + quoted(path) + " (error " + std::to_string(error) + ")",
                    kUsageError);
}

std::wstring wide(const std::string& text) {
    // The first call only measures; the second fills a buffer of that size. The length is passed
    // explicitly, so no terminating null is counted.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    // "C:\keys\web.key" gives "C:\keys", and a bare "web.key" gives ".", the current directory.
    return slash == std::wstring::npos ? L"." : path.substr(0, slash == 0 ? 1 : slash);
}

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// A new file under a name no one can guess, removed unless it was put in place.
class AsideFile {
  public:
    AsideFile(const std::wstring& directory, SECURITY_ATTRIBUTES* rules) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            wchar_t name[32];
            swprintf(name, 32, L"\\.tls1-%08x.tmp", random());
            m_path = directory + name;
            // CREATE_NEW fails if the name exists, so another file is never opened or truncated.
            // The share mode of 0 keeps others from opening the file while this handle is held.
            HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, rules, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                m_file.reset(file);
                return;
            }
            // Only a name collision is worth another try. Any other error ends the attempts with a
            // null handle, which the caller must check.
            if (GetLastError() != ERROR_FILE_EXISTS) return;
        }
    }
    ~AsideFile() {
        // The handle must be closed first: it was opened without delete sharing, so deletion would
        // fail while it is open.
        m_file.reset();
        if (m_made) DeleteFileW(m_path.c_str());
    }
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    HANDLE handle() const noexcept { return m_file.get(); }
    const std::wstring& path() const noexcept { return m_path; }
    void close() noexcept { m_file.reset(); }
    // Gives up the duty to delete the path, either because the file was moved away or because none
    // was created.
    void placed() noexcept { m_made = false; }

  private:
    std::wstring m_path;
    OwnedHandle m_file;
    bool m_made = true;
};

}  // namespace

void writePrivateFile(const std::string& path, const std::string& bytes, bool replace) {
    // Full access for the file's owner, SYSTEM and Administrators, protected from the folder's
    // rules, as Windows' own key stores have it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr)) {
        failWriting(path, GetLastError());
    }
    // Windows allocates the descriptor with LocalAlloc, so it is released with LocalFree on every
    // way out.
    const std::unique_ptr<void, LocalFreeDeleter> ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES rules{sizeof rules, descriptor, FALSE};
    const std::wstring target = wide(path);
    AsideFile aside(directoryOf(target), &rules);
    if (!aside.handle()) {
        const DWORD error = GetLastError();
        // Nothing was created, so the destructor must not delete whatever stands at the last name
        // tried.
        aside.placed();
        failWriting(path, error);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD count = 0;
        // At most 1 MiB goes out per call, which also fits the DWORD length: 2.5 MiB takes pieces
        // of 1, 1 and 0.5 MiB. Advancing by the count reported copes with a short write.
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
        if (!WriteFile(aside.handle(), bytes.data() + written, piece, &count, nullptr)) {
            failWriting(path, GetLastError());
        }
        written += count;
    }
    if (!FlushFileBuffers(aside.handle())) failWriting(path, GetLastError());
    // The move would fail with a sharing violation while the handle is still open.
    aside.close();
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken is refused by the move itself; with
    // it a link there is replaced, not followed.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(aside.path().c_str(), target.c_str(), flags)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            throw ToolError(quoted(path) + " exists: give --force to replace it", kUsageError);
        }
        failWriting(path, error);
    }
    aside.placed();
}

}  // namespace tool
}  // namespace tls1
