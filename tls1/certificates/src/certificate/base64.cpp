/*
 * Encoding and decoding both push a Base64 filter BIO over a memory BIO, so bytes are converted as
 * they pass through the filter. The no-newline flag must match on both sides, as it keeps the text
 * on one line. Each call builds its own chain, and no state is shared.
 */
#include "certificate/base64.h"

#include <climits>
#include <cstdint>

#include <openssl/err.h>

#include "common/direct_failure.h"
#include "openssl_handles.h"

namespace tls1 {

std::string encodeBase64(const std::vector<unsigned char>& bytes) {
    BioHandle filter(BIO_new(BIO_f_base64()));
    BioHandle memory(BIO_new(BIO_s_mem()));
    if (!filter || !memory) throwFailure("Failed to create BIO.");
    BIO_set_flags(filter.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(filter.get(), memory.get());
    BIO_write(filter.get(), bytes.data(), static_cast<int>(bytes.size()));
    // Base64 works in groups of three bytes; the flush writes out an incomplete last group with
    // its padding. Four bytes give eight characters, the last four only now.
    BIO_flush(filter.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    std::string text(data, static_cast<std::size_t>(static_cast<int>(length)));
    BIO_pop(filter.get());  // each handle frees its own BIO
    return text;
}

bool fitsDecodingCount(std::size_t length) noexcept {
    return length <= static_cast<std::size_t>(INT_MAX);
}

std::vector<unsigned char> decodeBase64(const std::string& text) {
    // Longer text is no signature, and its count would overflow below.
    if (!fitsDecodingCount(text.size())) return {};
    BioHandle filter(BIO_new(BIO_f_base64()));
    BioHandle memory(BIO_new_mem_buf(text.c_str(), -1));
    if (!filter || !memory) throwFailure("Failed to create BIO.");
    BIO_set_flags(filter.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(filter.get(), memory.get());
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    // Dividing first keeps the product within 32 bits. 344 characters give 3 * 86 + 1 = 259,
    // enough for 256 bytes; empty text still gives a buffer of one.
    const std::int32_t capacity = 3 * (n / 4) + 1;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(capacity), 0);
    const int count = BIO_read(filter.get(), buffer.data(), capacity);
    // A negative count (a decoding error, or nothing left to read) means no bytes decoded.
    buffer.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    BIO_pop(filter.get());
    ERR_clear_error();
    return buffer;
}

}  // namespace tls1
