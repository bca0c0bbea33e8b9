/*
 * Keeps one parsed key with its file's identity and hands out counted references to it. The mutex
 * guards both members but is not held while parsing, so concurrent misses may each parse the file.
 */
#include "certificate/sign_key_cache.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include "common/no_passphrase.h"

namespace tls1 {
namespace {

// The added reference belongs to the returned handle, so a caller's key outlives its replacement
// in the cache.
EvpPkeyHandle shared(EVP_PKEY* key) {
    EVP_PKEY_up_ref(key);
    return EvpPkeyHandle(key);
}

// The key file is read in the clear. The text is wiped once parsed.
EvpPkeyHandle parse(const KeyFile& file) {
    std::optional<std::string> text = file.content();
    if (!text || text->empty()) return nullptr;
    // The inner scope frees the BIO, which reads the text in place, before that text is wiped.
    EvpPkeyHandle key;
    {
        const BioHandle bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
        if (bio) key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    }
    OPENSSL_cleanse(&(*text)[0], text->size());
    return key;
}

}  // namespace

bool SignKeyCache::settled(const FileIdentity& identity,
                           std::chrono::system_clock::time_point now) {
    const std::int64_t limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>((now - kSettleTime).time_since_epoch())
            .count();
    // Both times must lie strictly before the limit: at 10 s it is 8 s, so 7.9 s passes and 8 s
    // does not.
    return identity.modifiedNs < limit && identity.changedNs < limit;
}

EvpPkeyHandle SignKeyCache::keyIn(const KeyFile& file) {
    const std::optional<FileIdentity> identity = file.identity();
    if (identity) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_key && m_identity == identity) return shared(m_key.get());
    }
    EvpPkeyHandle key = parse(file);
    if (key && identity && settled(*identity, std::chrono::system_clock::now())) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_identity = identity;
        m_key = shared(key.get());
    }
    return key;
}

}  // namespace tls1
