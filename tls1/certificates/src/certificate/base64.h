// One-line Base64 as the signatures use it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tls1 {

// Standard Base64 of the bytes on a single line, without any line feed.
std::string encodeBase64(const std::vector<unsigned char>& bytes);

// The bytes of one-line Base64 text (a trailing line feed is allowed). Text that is not valid
// one-line Base64 gives fewer bytes or none; decoding ends at the first zero byte. Text too long
// for fitsDecodingCount gives no bytes.
std::vector<unsigned char> decodeBase64(const std::string& text);

// True when text of this length can be decoded: the decoding count is a signed 32-bit number,
// so 2^31 characters or more cannot.
bool fitsDecodingCount(std::size_t length) noexcept;

}  // namespace tls1
