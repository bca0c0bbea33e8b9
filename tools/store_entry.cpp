#include "store_entry.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "input_files.h"
#include "peer_trust.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

constexpr const char* kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

// The directory through its links, then the base name: the same file named from anywhere
// ("peers/web.crt", "./peers/../peers/web.crt") is one path. The file itself is not followed:
// a link the administrator keeps stays the name, whatever it leads to.
std::string absolutePath(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(directory.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        throw ToolError("trusted certificate file " + quoted(file) + ": " + std::strerror(errno),
                        kUsageError);
    }
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string prefix = resolved.get();
    return prefix == "/" ? "/" + base : prefix + "/" + base;
}

std::string pathTag(const std::string& path) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(path.data(), path.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw ToolError("cannot hash the trusted file's path: out of memory", kFailed);
    }
    static const char hex[] = "0123456789abcdef";
    std::string tag;
    for (unsigned int i = 0; i < 4; ++i) {
        tag += hex[digest[i] >> 4];
        tag += hex[digest[i] & 0xf];
    }
    return tag;
}

}  // namespace

std::string defaultEntryName(const std::string& file) {
    std::string stem = file.substr(file.rfind('/') + 1);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    for (char& c : stem) {
        if (std::strchr(kNameCharacters, c) == nullptr || c == '\0') c = '_';
    }
    stem.erase(0, stem.find_first_not_of(".-"));
    if (stem.empty()) stem = "certificate";
    return stem + "-" + pathTag(absolutePath(file));
}

X509Handle certificateFromPem(const std::string& text) {
    const BioHandle memory(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!memory) throw ToolError("cannot read a store's certificate: out of memory", kFailed);
    return X509Handle(PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr));
}

bool isEarlierCopy(const X509* held, const X509* trusted) {
    if (held == nullptr) return false;
    return sameKey(held, trusted) ||
           X509_NAME_cmp(X509_get_subject_name(held), X509_get_subject_name(trusted)) == 0;
}

}  // namespace tool
}  // namespace tls1
