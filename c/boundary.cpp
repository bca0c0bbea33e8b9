#include "boundary.h"

#include <cstdlib>
#include <cstring>

namespace tls1 {
namespace c_interface {

char* copiedText(const std::string& text) noexcept {
    // The caller's C runtime may be another one than the library's: the memory is freed by
    // tls1_string_free, here, never by the caller's free().
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C memory, which C callers hold
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void handOut(const std::string& text, char** out, std::size_t* length) {
    if (out == nullptr) throw ArgumentError();
    char* const copy = copiedText(text);
    if (copy == nullptr) throw std::bad_alloc();
    *out = copy;
    if (length != nullptr) *length = text.size();
}

}  // namespace c_interface
}  // namespace tls1
