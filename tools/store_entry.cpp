#include "store_entry.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

#include "entry_path.h"
#include "input_files.h"
#include "peer_trust.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

constexpr const char* kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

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
    const EntryPath path = entryPathOf(file);
    std::string stem = path.base;
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    for (char& c : stem) {
        if (std::strchr(kNameCharacters, c) == nullptr || c == '\0') c = '_';
    }
    stem.erase(0, stem.find_first_not_of(".-"));
    if (stem.empty()) stem = "certificate";
    return stem + "-" + pathTag(path.absolute);
}

X509Handle certificateFromPem(const std::string& text) {
    const BioHandle memory(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!memory) throw ToolError("cannot read a store's certificate: out of memory", kFailed);
    return X509Handle(PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr));
}

std::string storeEntryName(const std::string& file, const std::string& given) {
    if (given.empty()) return "tls1-" + defaultEntryName(file);
    const bool usable = given[0] != '.' && given[0] != '-' &&
                        given.find_first_not_of(kNameCharacters) == std::string::npos;
    if (!usable) {
        throw ToolError("the stores' entry name " + quoted(given) +
                            " may hold only letters, digits, '.', '_' and '-', and begin with "
                            "neither '.' nor '-'",
                        kUsageError);
    }
    return "tls1-" + given;
}

bool isEarlierCopy(const X509* held, const X509* trusted) {
    if (held == nullptr) return false;
    return sameKey(held, trusted) ||
           X509_NAME_cmp(X509_get_subject_name(held), X509_get_subject_name(trusted)) == 0;
}

}  // namespace tool
}  // namespace tls1
