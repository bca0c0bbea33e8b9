#include <fcntl.h>
#include <io.h>

#include <climits>

#include "files/key_file.h"

namespace tls1 {

// The wide name opens every file, whatever the code page; binary mode, as PEM reading takes
// either line end.
KeyFile::KeyFile(const boost::filesystem::path& path) noexcept
    : m_descriptor(path.empty() ? -1
                                : ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)) {}

KeyFile::~KeyFile() {
    if (m_descriptor >= 0) ::_close(m_descriptor);
}

long KeyFile::readSome(char* buffer, std::size_t size) const noexcept {
    return ::_read(m_descriptor, buffer, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

}  // namespace tls1
