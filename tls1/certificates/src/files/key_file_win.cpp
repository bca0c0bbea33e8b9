#include <fcntl.h>
#include <io.h>

#include <climits>

#include "files/key_file.h"
#include "files/shared_file_win.h"

namespace tls1 {

// The wide name opens every file, whatever the code page; binary mode, as PEM reading takes
// either line end. Shared for deletion too, so that a generation can replace the file while it
// is read here.
KeyFile::KeyFile(const boost::filesystem::path& path) noexcept : m_descriptor(-1) {
    if (path.empty()) return;
    DWORD error = 0;
    m_descriptor = openSharedFile(path.c_str(), GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY,
                                  nullptr, error);
}

KeyFile::~KeyFile() { close(); }

void KeyFile::close() noexcept {
    if (m_descriptor >= 0) ::_close(m_descriptor);
    m_descriptor = -1;
}

bool KeyFile::isRegularFile() const noexcept { return isDiskFile(m_descriptor); }

long KeyFile::readSome(char* buffer, std::size_t size) const noexcept {
    return ::_read(m_descriptor, buffer, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

}  // namespace tls1
