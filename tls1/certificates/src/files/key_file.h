// The private key file as sign reads it: opened read-only on every call, not inherited by child
// processes, read up to kMaxReadBytes and parsed, its bytes wiped once parsed. A FIFO or a device
// is opened without waiting for a writer and read as holding no key.
#pragma once

#include <cstddef>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"

namespace tls1 {

class KeyFile {
  public:
    // Opens the file for reading; isOpen() is false when it cannot be (an empty path included).
    explicit KeyFile(const boost::filesystem::path& path) noexcept;
    ~KeyFile();
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;

    bool isOpen() const noexcept { return m_descriptor >= 0; }

    // The private key the file holds, read from the opened file (its first kMaxReadBytes where
    // it is longer), which is closed before the key is parsed (unencrypted PEM; no passphrase is
    // ever asked for). Null when a read fails, the file is not a regular file or holds no
    // private key that OpenSSL reads within that bound.
    EvpPkeyHandle privateKey();

  private:
    // Whether the opened file is a regular file (POSIX) or a file on a disk (Windows).
    bool isRegularFile() const noexcept;
    // Reads up to `size` bytes: their count, 0 at the end of the file, negative on failure.
    long readSome(char* buffer, std::size_t size) const noexcept;
    void close() noexcept;

    int m_descriptor;
};

}  // namespace tls1
