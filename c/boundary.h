// The edge between C callers and the C++ library: every exception becomes a result code, and
// text goes out in memory of the library's own allocator, which tls1_string_free gives back.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "tls1/certificate_c.h"

namespace tls1 {
namespace c_interface {

// A caller's argument that cannot be used: a NULL where a pointer must be given, text that is
// not a path or name of this system. Becomes TLS1_ERROR_ARGUMENT.
class ArgumentError : public std::exception {
  public:
    const char* what() const noexcept override { return "invalid argument"; }
};

// The object behind a handle; ArgumentError for NULL.
template <typename Handle>
Handle& required(Handle* handle) {
    if (handle == nullptr) throw ArgumentError();
    return *handle;
}

// A copy of the text in memory from malloc, NUL-terminated, or NULL when none can be had.
char* copiedText(const std::string& text) noexcept;

// Hands a copy of the text out through *out, and its length through *length when given; throws
// std::bad_alloc when the copy cannot be made.
void handOut(const std::string& text, char** out, std::size_t* length);

// Clears what a call hands out, so that a failure leaves no stale pointer behind.
template <typename Output>
void clearOutput(Output* output) noexcept {
    if (output != nullptr) *output = Output();
}

// Runs the body, which returns a result code, and answers every exception with its code: a
// failure the library tells of is TLS1_ERROR_FAILED, with its message handed out through
// *reason when reason is given.
template <typename Body>
int guarded(char** reason, Body&& body) noexcept {
    clearOutput(reason);
    try {
        return body();
    } catch (const ArgumentError&) {
        return TLS1_ERROR_ARGUMENT;
    } catch (const std::bad_alloc&) {
        return TLS1_ERROR_NO_MEMORY;
    } catch (const std::exception& error) {
        if (reason != nullptr) *reason = copiedText(error.what());
        return TLS1_ERROR_FAILED;
    } catch (...) {
        if (reason != nullptr) *reason = copiedText("unknown failure");
        return TLS1_ERROR_FAILED;
    }
}

template <typename Body>
int guarded(Body&& body) noexcept {
    return guarded(nullptr, std::forward<Body>(body));
}

}  // namespace c_interface
}  // namespace tls1
