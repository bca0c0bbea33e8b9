#include "tls1/errors/openssl_errors.h"

#include <openssl/err.h>

namespace tls1 {
namespace errors {
namespace {

// Drains the thread's error queue, joining the entries' texts with "; ".
std::string takeQueuedErrors() {
    std::string text;
    char line[256];
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty()) text += "; ";
        text += line;
    }
    // An entry whose code is 0 ends the loop above early; what lies behind it goes too.
    ERR_clear_error();
    return text;
}

}  // namespace

OpenSslError::OpenSslError(const std::string& message, std::string reason)
    : std::runtime_error(message), m_reason(std::move(reason)) {}

OpenSslError::~OpenSslError() = default;

void assertNoOpenSslErrors(int result, const std::string&& message) {
    if (result == 1) {
        // A successful step may still leave entries behind (OpenSSL's decoders queue errors
        // for alternatives they tried); they must not be blamed on a later step. Peeking first
        // spares the clearing of every slot when the queue is already empty, as it mostly is.
        if (ERR_peek_error() != 0) ERR_clear_error();
        return;
    }
    throw OpenSslError(message, takeQueuedErrors());
}

}  // namespace errors
}  // namespace tls1
