// Whether OpenSSL can still be used by a generation.
#pragma once

namespace tls1 {

// Throws std::runtime_error when OpenSSL's cleanup has already run (a generation asked for by
// an exit handler or a static destructor that runs after it): nothing of OpenSSL works any more
// and it cannot be started again.
void requireOpenSsl();

}  // namespace tls1
