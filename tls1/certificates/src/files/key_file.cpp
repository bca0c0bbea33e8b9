#include "files/key_file.h"

#include <algorithm>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include "common/no_passphrase.h"
#include "files/read_limit.h"

namespace tls1 {
namespace {

// Bytes read straight into a buffer that wipes what it held whenever it lets memory go, so no
// copy of the key's text is left behind in freed memory.
class WipedBuffer {
  public:
    WipedBuffer() : m_bytes(kInitialSize) {}
    ~WipedBuffer() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    // Room for `count` more bytes after those added so far.
    char* spaceFor(std::size_t count) {
        if (m_bytes.size() - m_size < count) {
            std::vector<char> larger(std::max(m_bytes.size() * 2, m_size + count));
            std::copy(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_size),
                      larger.begin());
            OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
            m_bytes.swap(larger);
        }
        return m_bytes.data() + m_size;
    }
    void added(std::size_t count) noexcept { m_size += count; }

    const char* data() const noexcept { return m_bytes.data(); }
    std::size_t size() const noexcept { return m_size; }

  private:
    static constexpr std::size_t kInitialSize = 8192;  // an RSA-4096 key is some 3.2 KB
    std::vector<char> m_bytes;
    std::size_t m_size = 0;
};

}  // namespace

EvpPkeyHandle KeyFile::privateKey() {
    constexpr std::size_t kChunk = 8192;
    if (!isRegularFile()) return nullptr;
    WipedBuffer text;
    while (text.size() < kMaxReadBytes) {
        const std::size_t wanted = std::min(kChunk, kMaxReadBytes - text.size());
        const long count = readSome(text.spaceFor(wanted), wanted);
        if (count < 0) return nullptr;
        if (count == 0) break;
        text.added(static_cast<std::size_t>(count));
    }
    // Parsing takes longer than reading: the file is not held open meanwhile, so that a renewal
    // can replace it (Windows refuses to replace a file that is open).
    close();
    if (text.size() == 0) return nullptr;
    const BioHandle bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) return nullptr;
    return EvpPkeyHandle(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
}

}  // namespace tls1
