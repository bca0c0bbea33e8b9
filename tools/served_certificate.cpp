#include "served_certificate.h"

#include <cstring>
#include <ctime>
#include <string>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "durations.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

using SslContextHandle = OpenSslHandle<SSL_CTX, SSL_CTX_free>;
using SslHandle = OpenSslHandle<SSL, SSL_free>;

// The first error OpenSSL queued, with the detail it gave (the call that failed, the resolver's
// text); the queue is left empty. `otherwise` when nothing was queued.
std::string queuedReason(const std::string& otherwise) {
    const char* data = nullptr;
    int flags = 0;
    const unsigned long first = ERR_get_error_line_data(nullptr, nullptr, &data, &flags);
    std::string reason = otherwise;
    if (first != 0) {
        const bool detailed = (flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0';
        const char* const text = ERR_reason_error_string(first);
        if (ERR_GET_LIB(first) == ERR_LIB_SYS) {
            // The system's words; the detail only names the call that failed.
            reason = std::strerror(ERR_GET_REASON(first));
        } else if (ERR_GET_REASON(first) == ERR_R_SYS_LIB && detailed) {
            reason = data;  // the resolver's words
        } else {
            reason = text != nullptr ? text : "error " + std::to_string(first);
            if (detailed) reason += std::string(" (") + data + ")";
        }
    }
    ERR_clear_error();
    return reason;
}

[[noreturn]] void failWith(const std::string& message) { throw ToolError(message, kUsageError); }

// Waits until the socket can go on with what the handshake wants, or the deadline passes.
void waitFor(BIO* connection, std::time_t deadline, const std::string& server,
             std::chrono::seconds limit) {
    const int ready = BIO_wait(connection, deadline, 0);
    if (ready == 0) {
        ERR_clear_error();
        failWith("no TLS handshake with " + server + " within " + durationText(limit));
    }
    if (ready < 0) failWith("the connection to " + server + " failed: " + queuedReason("?"));
}

}  // namespace

X509Handle fetchServedCertificate(const PeerAddress& server, std::chrono::seconds limit) {
    const std::string name = quoted(server.text());
    const SslContextHandle context(SSL_CTX_new(TLS_client_method()));
    if (!context) failWith("cannot start TLS: " + queuedReason("out of memory"));
    // Trust on first use: the caller looks at the certificate; OpenSSL is not asked to judge it.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);

    BIO* const connection = BIO_new_connect(server.text().c_str());
    if (connection == nullptr) failWith("cannot start TLS: " + queuedReason("out of memory"));
    const SslHandle ssl(SSL_new(context.get()));
    if (!ssl) {
        BIO_free(connection);
        failWith("cannot start TLS: " + queuedReason("out of memory"));
    }
    // The session owns the BIO from here on.
    SSL_set_bio(ssl.get(), connection, connection);
    // Non-blocking, so that a server that never answers is given up on after the timeout.
    BIO_set_nbio(connection, 1);
    // Whole seconds on the clock: one more, so that the server has at least the limit.
    const std::time_t connectDeadline = std::time(nullptr) + limit.count() + 1;
    while (BIO_do_connect(connection) <= 0) {
        if (!BIO_should_retry(connection)) {
            failWith("cannot connect to " + name + ": " + queuedReason("refused"));
        }
        if (BIO_wait(connection, connectDeadline, 0) == 0) {
            ERR_clear_error();
            failWith("cannot connect to " + name + ": no answer within " + durationText(limit));
        }
    }
    if (!server.isIpAddress && SSL_set_tlsext_host_name(ssl.get(), server.host.c_str()) != 1) {
        failWith("cannot name " + quoted(server.host) + " to the server: " + queuedReason("?"));
    }

    const std::time_t deadline = std::time(nullptr) + limit.count() + 1;
    for (;;) {
        const int result = SSL_connect(ssl.get());
        if (result == 1) break;
        const int error = SSL_get_error(ssl.get(), result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            waitFor(connection, deadline, name, limit);
            continue;
        }
        if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
            failWith("no TLS handshake with " + name + ": the server closed the connection");
        }
        failWith("no TLS handshake with " + name + ": " + queuedReason("it failed"));
    }
    X509Handle served(SSL_get_peer_certificate(ssl.get()));
    // A polite close; the server's answer is not waited for.
    SSL_shutdown(ssl.get());
    ERR_clear_error();
    if (!served) failWith(name + " presented no certificate");
    return served;
}

}  // namespace tool
}  // namespace tls1
