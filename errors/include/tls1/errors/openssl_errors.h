// The OpenSSL failure check: turns the int result of an OpenSSL step into an exception.
#pragma once

#include <stdexcept>
#include <string>

#include "tls1/errors/export.h"

namespace tls1 {
namespace errors {

// A failed OpenSSL step. what() is exactly the caller's message, so callers can compare it;
// reason() holds the text OpenSSL queued for the failure (empty when it queued none).
class TLS1_ERRORS_API OpenSslError : public std::runtime_error {
  public:
    OpenSslError(const std::string& message, std::string reason);
    ~OpenSslError() override;
    const std::string& reason() const noexcept { return m_reason; }

  private:
    std::string m_reason;
};

// Returns when result is 1; otherwise throws OpenSslError carrying message. In both cases the
// calling thread's OpenSSL error queue is left empty, so no stale error leaks into a later call.
TLS1_ERRORS_API void assertNoOpenSslErrors(int result, const std::string&& message);

}  // namespace errors
}  // namespace tls1
