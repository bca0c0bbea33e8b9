/*
 * Generates an RSA key with a self-signed certificate, reads PEM keys and certificates back, and
 * signs, verifies and fingerprints with them. The result of lookUpHostIdentity feeds generateRaw,
 * whose two files the read functions can load. signRaw returns its signature as Base64, so it must
 * pass through decodeBase64Raw before verifyRaw can use it. Nothing is kept between calls: handles
 * own the OpenSSL objects made here, while raw EVP_PKEY and X509 parameters stay the caller's. A
 * failed step throws std::runtime_error naming that step; only a signature that does not verify is
 * an ordinary false.
 */
#include "raw_openssl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace tls1 {
namespace bench {
namespace {

// For calls that report success as exactly 1; 0 and negative results both throw. The thread's
// OpenSSL error queue is emptied first, so that a later call does not find this failure's entries
// there.
void check(int result, const char* what) {
    if (result != 1) {
        ERR_clear_error();
        throw std::runtime_error(what);
    }
}

// The same test for calls that return a pointer. It passes the pointer through without owning it,
// so the caller wraps it in a handle when the object is its own to free.
template <typename Pointer>
Pointer checked(Pointer pointer, const char* what) {
    if (!pointer) {
        ERR_clear_error();
        throw std::runtime_error(what);
    }
    return pointer;
}

void addExtension(X509* certificate, int nid, const std::string& text) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is given as both issuer and subject, because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::vector<char> value(text.begin(), text.end());
    value.push_back('\0');
    const X509ExtensionHandle extension(
        checked(X509V3_EXT_conf_nid(nullptr, &context, nid, value.data()), "extension"));
    // X509_add_ext stores a duplicate, so the handle still frees the original; -1 appends it after
    // the extensions already there.
    check(X509_add_ext(certificate, extension.get(), -1), "add extension");
}

}  // namespace

std::string encodeBase64Raw(const std::vector<unsigned char>& bytes) {
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a
    // closing NUL, hence the + 1. For 5 bytes that is 4 * 2 + 1 = 9, and the resize to the
    // returned 8 drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<unsigned char> decodeBase64Raw(const std::string& text) {
    std::vector<unsigned char> bytes(3 * (text.size() / 4));
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) throw std::runtime_error("Base64 text");
    // EVP_DecodeBlock counts padding as decoded zero bytes, so the '=' signs at the end are
    // subtracted. "TWE=" decodes to length 3 with one '=', which leaves the 2 bytes of "Ma".
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::string signRaw(EVP_PKEY* key, const std::string& message) {
    const EvpMdContextHandle context(checked(EVP_MD_CTX_new(), "digest context"));
    check(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key), "sign init");
    check(EVP_DigestUpdate(context.get(), message.data(), message.size()), "sign update");
    std::size_t length = 0;
    // Without a buffer this call only reports the largest size the signature can have. The second
    // call takes length as the room available and sets it to the bytes written, which may be
    // fewer, hence the later resize.
    check(EVP_DigestSignFinal(context.get(), nullptr, &length), "signature length");
    std::vector<unsigned char> signature(length);
    check(EVP_DigestSignFinal(context.get(), signature.data(), &length), "sign final");
    signature.resize(length);
    return encodeBase64Raw(signature);
}

EvpPkeyHandle readKeyRaw(const std::string& keyFile) {
    const BioHandle file(checked(BIO_new_file(keyFile.c_str(), "r"), "open key file"));
    // With no passphrase callback given, OpenSSL's default one asks on the terminal if the key is
    // encrypted.
    return EvpPkeyHandle(
        checked(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr), "read key"));
}

std::string readKeyThenSignRaw(const std::string& keyFile, const std::string& message) {
    // The file is opened and parsed anew on every call, so that cost belongs to what is measured
    // here.
    const EvpPkeyHandle key = readKeyRaw(keyFile);
    return signRaw(key.get(), message);
}

bool verifyRaw(X509* certificate, const std::string& message,
               const std::vector<unsigned char>& signature) {
    const EvpMdContextHandle context(checked(EVP_MD_CTX_new(), "digest context"));
    check(EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr,
                               X509_get0_pubkey(certificate)),
          "verify init");
    check(EVP_DigestUpdate(context.get(), message.data(), message.size()), "verify update");
    // 1 is a match, 0 a mismatch and a negative value an error such as a malformed signature; the
    // last two both answer false. They can leave entries in the error queue, which is why it is
    // cleared before returning.
    const int result = EVP_DigestVerifyFinal(context.get(), signature.data(), signature.size());
    ERR_clear_error();
    return result == 1;
}

X509Handle readCertificateFileRaw(const std::string& certificateFile) {
    const BioHandle file(
        checked(BIO_new_file(certificateFile.c_str(), "r"), "open certificate file"));
    return X509Handle(
        checked(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr), "read certificate"));
}

X509Handle readCertificateTextRaw(const std::string& pemText) {
    // The BIO reads straight from pemText without copying it, so the string must outlive the BIO,
    // as it does here.
    const BioHandle memory(
        checked(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())), "memory BIO"));
    return X509Handle(
        checked(PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr), "read certificate"));
}

std::string toPemRaw(X509* certificate) {
    const BioHandle memory(checked(BIO_new(BIO_s_mem()), "memory BIO"));
    check(PEM_write_bio_X509(memory.get(), certificate), "write PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied out before the handle frees it.
    const long length = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string fingerprintRaw(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(X509_digest(certificate, EVP_sha1(), digest, &length), "digest");
    // The plainest fast form, by hand: the raw side sets the floor the library is measured
    // against, and hex_lower followed by joining the pairs measured slower, which would flatter
    // the library.
    static constexpr char kHex[] = "0123456789abcdef";
    // Filled with ':' up front, so the loop writes only the digits. SHA-1's 20 bytes give 20 * 3 -
    // 1 = 59 characters; a byte 0xa3 at i = 1 puts 'a' at 3 and '3' at 4, and leaves the ':' at 5.
    std::string text(length * 3 - 1, ':');
    for (unsigned int i = 0; i < length; ++i) {
        text[3 * i] = kHex[digest[i] >> 4];
        text[3 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return text;
}

HostIdentity lookUpHostIdentity() {
    sockaddr_in loopback;
    std::memset(&loopback, 0, sizeof loopback);
    loopback.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &loopback.sin_addr);
    char name[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback, name,
                    sizeof name, nullptr, 0, NI_NUMERICSERV) != 0) {
        throw std::runtime_error("reverse lookup of 127.0.0.1");
    }
    HostIdentity host{name, std::string("DNS:") + name + ",IP:127.0.0.1"};

    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type and protocol keeps the resolver from listing an address once for each
    // kind of socket.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name, "443", &hints, &answer) != 0) {
        throw std::runtime_error("forward lookup of the host name");
    }
    for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
            host.subjectAltNames += std::string(",IP:") + text;
        }
    }
    freeaddrinfo(answer);
    return host;
}

X509Handle generateRaw(const HostIdentity& host, const std::string& certificateFile,
                       const std::string& keyFile, double* searchSeconds) {
    const BignumHandle exponent(checked(BN_new(), "exponent"));
    check(BN_set_word(exponent.get(), RSA_F4), "exponent");
    RsaHandle rsa(checked(RSA_new(), "RSA"));
    const auto searchStart = std::chrono::steady_clock::now();
    check(RSA_generate_key_ex(rsa.get(), 4096, exponent.get(), nullptr), "RSA generation");
    if (searchSeconds != nullptr) {
        *searchSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - searchStart).count();
    }
    const EvpPkeyHandle key(checked(EVP_PKEY_new(), "key"));
    // set1 takes a further reference, so rsa stays valid for writing the key file at the end.
    check(EVP_PKEY_set1_RSA(key.get(), rsa.get()), "key");

    X509Handle certificate(checked(X509_new(), "certificate"));
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    check(X509_set_version(certificate.get(), 2), "version");
    const BignumHandle serial(checked(BN_new(), "serial"));
    // At most 159 bits keeps the top bit of a 20-byte integer clear, so the serial is positive and
    // fits in 20 bytes.
    check(BN_rand(serial.get(), 159, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
    checked(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())), "serial");
    checked(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0), "notBefore");
    // 31536000 seconds are 365 days of 86400, counted from now.
    checked(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 31536000), "notAfter");
    check(X509_set_pubkey(certificate.get(), key.get()), "public key");
    X509_NAME* const name = X509_get_subject_name(certificate.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(host.hostName.c_str()),
                                     -1, -1, 0),
          "common name");
    addExtension(certificate.get(), NID_subject_alt_name, host.subjectAltNames);
    addExtension(certificate.get(), NID_basic_constraints, "CA:TRUE");
    // The issuer is copied from the subject, so this has to follow the adding of the common name.
    check(X509_set_issuer_name(certificate.get(), name), "issuer");
    // Signing comes after every field is set, since the signature covers them all. X509_sign
    // returns the signature's size, 512 for this key, so check() would take success for failure.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
        throw std::runtime_error("certificate signature");
    }

    {
        const BioHandle file(
            checked(BIO_new_file(certificateFile.c_str(), "w"), "open certificate file"));
        check(PEM_write_bio_X509(file.get(), certificate.get()), "write certificate");
    }
    // The block above has closed the certificate file by now; this one closes when the function
    // returns. The null cipher below means the key is written unencrypted.
    const BioHandle file(checked(BIO_new_file(keyFile.c_str(), "w"), "open key file"));
    check(PEM_write_bio_RSAPrivateKey(file.get(), rsa.get(), nullptr, nullptr, 0, nullptr, nullptr),
          "write key");
    return certificate;
}

}  // namespace bench
}  // namespace tls1
