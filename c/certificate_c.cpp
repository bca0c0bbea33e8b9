// The C interface's functions: each checks its arguments, calls the C++ interface and hands
// the result out; nothing the C++ side throws leaves them.
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "boundary.h"
#include "handles.h"
#include "tls1/certificate.h"
#include "tls1/certificate_c.h"
#include "utf8_text.h"

using tls1::ICertificate;
using tls1::c_interface::ArgumentError;
using tls1::c_interface::clearOutput;
using tls1::c_interface::guarded;
using tls1::c_interface::handOut;
using tls1::c_interface::required;

namespace {

// Gives the caller a handle of its own for the object: from here on the caller frees it.
int handOutCertificate(std::unique_ptr<ICertificate> object, tls1_certificate** certificate) {
    // Held by a unique_ptr until release(), so the handle is freed if anything throws before the
    // caller has it. Callers pass an object they have already tested, which keeps the rule that a
    // handed-out handle never holds an empty pointer.
    auto handle = std::make_unique<tls1_certificate>();
    handle->object = std::move(object);
    *certificate = handle.release();
    return TLS1_OK;
}

// A wait at least this long waits for the end: no generation outlasts it, and a longer one
// would overflow the clock's arithmetic (the deadline, now plus the time in nanoseconds), which
// ULONG_MAX milliseconds does where unsigned long has 64 bits.
constexpr std::chrono::hours kLongestTimedWait(24 * 365 * 100);

// Checks the handle only, not the object in it: each handle is made by handOutCertificate from a
// non-empty pointer. The reference stays good only until the handle is freed, so no other thread
// may free it during the call.
const ICertificate& objectOf(const tls1_certificate* certificate) {
    return *required(certificate).object;
}

// The bytes at data; NULL is the empty text only with the length 0.
std::string bytes(const void* data, std::size_t length) {
    // Tested before the pointer, so NULL with length 0 gives an empty string while NULL with
    // length 5 is refused below.
    if (length == 0) return std::string();
    if (data == nullptr) throw ArgumentError();
    // The length decides where the text ends, not a NUL: three bytes 'a', 0, 'b' stay three bytes,
    // and the caller's buffer needs no terminator.
    return std::string(static_cast<const char*>(data), length);
}

}  // namespace

extern "C" {

// Takes an int rather than the enum, so a number that is no result code reaches the default branch
// instead of being ruled out by the type.
const char* tls1_result_text(int result) {
    switch (result) {
        case TLS1_OK:
            return "success";
        case TLS1_TIMEOUT:
            return "the generation still runs";
        case TLS1_ERROR_ARGUMENT:
            return "invalid argument";
        case TLS1_ERROR_FAILED:
            return "the library failed the call";
        case TLS1_ERROR_NO_CERTIFICATE:
            return "the text holds no readable PEM certificate";
        case TLS1_ERROR_NO_THREAD:
            return "no thread could be started for the generation";
        case TLS1_ERROR_NO_MEMORY:
            return "out of memory";
        default:
            return "unknown result";
    }
}

int tls1_generate_start(const char* name, const char* directory, tls1_generation** generation) {
    // Cleared outside the guarded part, so each error path below leaves the caller with NULL
    // rather than an old handle.
    clearOutput(generation);
    return guarded([&]() -> int {
        const std::string fileName = tls1::c_interface::fileNameFromUtf8(name);
        const boost::filesystem::path folder = tls1::c_interface::pathFromUtf8(directory);
        // Must come before generate: once started, a generation writes files, and without a place
        // for the handle nobody could wait for it or take it.
        if (generation == nullptr) throw ArgumentError();
        // Allocated before the generation starts. Were it allocated afterwards and memory ran out,
        // the dropped future would block this call until the generation had ended.
        auto handle = std::make_unique<tls1_generation>();
        // Only generate stands in this try, so a std::system_error from converting the texts or
        // allocating the handle is not mistaken for a missing thread.
        try {
            handle->result = ICertificate::generate(fileName, folder);
        } catch (const std::system_error&) {
            return TLS1_ERROR_NO_THREAD;
        }
        *generation = handle.release();
        return TLS1_OK;
    });
}

int tls1_generation_wait(tls1_generation* generation, unsigned long milliseconds) {
    return guarded([&]() -> int {
        // Waiting leaves the result in the future, so this may be called again after a timeout,
        // and tls1_generation_take still finds the certificate.
        std::future<std::unique_ptr<ICertificate>>& result = required(generation).result;
        // 64 bits on every platform, so the comparison holds where unsigned long is 32.
        const std::chrono::duration<unsigned long long, std::milli> asked(milliseconds);
        // The limit is 3,153,600,000,000 ms. Just below it the wait is about 3.15e18 ns, which
        // added to a present-day clock of about 1.8e18 ns stays under the signed 64-bit limit of
        // about 9.22e18. A 32-bit unsigned long ends at 4,294,967,295 ms, some 50 days, and always
        // takes the timed wait.
        if (asked >= kLongestTimedWait) {
            result.wait();
            return TLS1_OK;
        }
        const auto status = result.wait_for(
            std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds)));
        return status == std::future_status::ready ? TLS1_OK : TLS1_TIMEOUT;
    });
}

int tls1_generation_take(tls1_generation* generation, tls1_certificate** certificate) {
    clearOutput(certificate);
    // Decided before ownership is taken: with certificate NULL the generation stays the caller's,
    // who can still take or free it.
    if (generation == nullptr || certificate == nullptr) return TLS1_ERROR_ARGUMENT;
    // Released whatever the outcome, as the header says.
    const std::unique_ptr<tls1_generation> owned(generation);
    return guarded([&]() -> int {
        // Blocks until the generation has ended and rethrows what it threw, such as
        // std::bad_alloc, for guarded to turn into a result code. get() empties the future, which
        // is fine here because the handle goes away with this call.
        std::unique_ptr<ICertificate> object = owned->result.get();
        // The generation has logged its failure to "tls".
        if (!object) return TLS1_ERROR_FAILED;
        return handOutCertificate(std::move(object), certificate);
    });
}

// Can block for as long as the generation runs. A generation already released by
// tls1_generation_take must not come here again.
void tls1_generation_free(tls1_generation* generation) {
    // The future waits for the generation to end as it goes, so its files are whole.
    const std::unique_ptr<tls1_generation> owned(generation);
}

int tls1_lookup(const char* certificate_file, const char* private_key_file,
                tls1_certificate** certificate) {
    clearOutput(certificate);
    return guarded([&]() -> int {
        const boost::filesystem::path certificatePath =
            tls1::c_interface::pathFromUtf8(certificate_file);
        const boost::filesystem::path keyPath = tls1::c_interface::pathFromUtf8(private_key_file);
        // Checked before lookup, so a call with nowhere to put its result reads no file and writes
        // no log line.
        if (certificate == nullptr) throw ArgumentError();
        std::unique_ptr<ICertificate> object = ICertificate::lookup(certificatePath, keyPath);
        // lookup has logged why to "tls".
        if (!object) return TLS1_ERROR_FAILED;
        return handOutCertificate(std::move(object), certificate);
    });
}

int tls1_from_public_key(const char* pem, size_t length, tls1_certificate** certificate) {
    clearOutput(certificate);
    return guarded([&]() -> int {
        const std::string text = bytes(pem, length);
        if (certificate == nullptr) throw ArgumentError();
        std::unique_ptr<ICertificate> object = ICertificate::fromPublicKey(text);
        // Has a code of its own because this function offers no reason argument and the failure is
        // an expected answer to a peer's text.
        if (!object) return TLS1_ERROR_NO_CERTIFICATE;
        return handOutCertificate(std::move(object), certificate);
    });
}

void tls1_certificate_free(tls1_certificate* certificate) {
    const std::unique_ptr<tls1_certificate> owned(certificate);
}

int tls1_certificate_is_valid(const tls1_certificate* certificate, int* valid) {
    clearOutput(valid);
    return guarded([&]() -> int {
        const bool answer = objectOf(certificate).isValid();
        // Written last, so a NULL certificate leaves the 0 from clearOutput. That 0 also means
        // "not valid": only the result code tells the two apart.
        required(valid) = answer ? 1 : 0;
        return TLS1_OK;
    });
}

int tls1_certificate_remaining_validity(const tls1_certificate* certificate,
                                        tls1_seconds* seconds) {
    clearOutput(seconds);
    return guarded([&]() -> int {
        const std::chrono::seconds remaining = objectOf(certificate).remainingValidity();
        // Keeps the sign: a certificate that expired a minute ago gives -60.
        required(seconds) = static_cast<tls1_seconds>(remaining.count());
        return TLS1_OK;
    });
}

int tls1_certificate_to_pem(const tls1_certificate* certificate, char** pem, size_t* length,
                            char** reason) {
    clearOutput(pem);
    clearOutput(length);
    return guarded(reason, [&]() -> int {
        if (pem == nullptr) throw ArgumentError();
        // length may be NULL here, unlike pem, which is checked before any encoding is done.
        handOut(objectOf(certificate).toPem(), pem, length);
        return TLS1_OK;
    });
}

int tls1_certificate_fingerprint(const tls1_certificate* certificate, char** fingerprint,
                                 char** reason) {
    clearOutput(fingerprint);
    return guarded(reason, [&]() -> int {
        if (fingerprint == nullptr) throw ArgumentError();
        // No length is offered: 20 hex pairs and 19 colons always make 59 characters.
        handOut(objectOf(certificate).fingerprint(), fingerprint, nullptr);
        return TLS1_OK;
    });
}

int tls1_certificate_sign(const tls1_certificate* certificate, const void* message, size_t length,
                          char** signature, size_t* signature_length, char** reason) {
    clearOutput(signature);
    clearOutput(signature_length);
    return guarded(reason, [&]() -> int {
        // The handle, message and output pointer are all checked before sign, which opens and
        // parses the key file on each call.
        const ICertificate& object = objectOf(certificate);
        const std::string text = bytes(message, length);
        if (signature == nullptr) throw ArgumentError();
        handOut(object.sign(text), signature, signature_length);
        return TLS1_OK;
    });
}

int tls1_certificate_verify(const tls1_certificate* certificate, const void* message, size_t length,
                            const char* signature, size_t signature_length, int* matches,
                            char** reason) {
    clearOutput(matches);
    return guarded(reason, [&]() -> int {
        const ICertificate& object = objectOf(certificate);
        const std::string text = bytes(message, length);
        // NULL with length 0 passes as an empty signature, which does not match: the call succeeds
        // with *matches at 0 instead of reporting a bad argument.
        const std::string signatureText = bytes(signature, signature_length);
        if (matches == nullptr) throw ArgumentError();
        *matches = object.verify(text, signatureText) ? 1 : 0;
        return TLS1_OK;
    });
}

int tls1_certificate_path(const tls1_certificate* certificate, char** path, size_t* length) {
    clearOutput(path);
    clearOutput(length);
    return guarded([&]() -> int {
        if (path == nullptr) throw ArgumentError();
        // An object made from PEM text has an empty path, so the caller receives an allocated ""
        // of length 0, not NULL, and frees it like other text.
        handOut(tls1::c_interface::utf8FromPath(objectOf(certificate).certificatePath()), path,
                length);
        return TLS1_OK;
    });
}

int tls1_certificate_key_path(const tls1_certificate* certificate, char** path, size_t* length) {
    clearOutput(path);
    clearOutput(length);
    return guarded([&]() -> int {
        if (path == nullptr) throw ArgumentError();
        handOut(tls1::c_interface::utf8FromPath(objectOf(certificate).privateKeyPath()), path,
                length);
        return TLS1_OK;
    });
}

void tls1_string_free(char* text) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the C memory copiedText handed out
    std::free(text);
}

}  // extern "C"
