// One-line Base64 as the signatures use it.
#pragma once

#include <string>
#include <vector>

namespace tls1 {

// Standard Base64 of the bytes on a single line, without any line feed.
std::string encodeBase64(const std::vector<unsigned char>& bytes);

// The bytes of one-line Base64 text (a trailing line feed is allowed). Decoding stops at the first
// character that is not Base64 or at the first zero byte, giving fewer bytes or none. Text of
// 2^31 characters or more gives no bytes.
std::vector<unsigned char> decodeBase64(const std::string& text);

}  // namespace tls1
