#include "readable_file.h"

namespace tls1 {

void attachFile(BIO* bio, std::FILE* file) {
    // Text mode, as a file BIO opened with "r" reads it.
    BIO_set_fp(bio, file, BIO_CLOSE | BIO_FP_TEXT);
}

BioHandle openForReading(const boost::filesystem::path& path) {
    std::FILE* const file = openFileForReading(path);
    if (file == nullptr) return nullptr;
    BioHandle bio(BIO_new(BIO_s_file()));
    if (!bio) {
        std::fclose(file);
        return nullptr;
    }
    attachFile(bio.get(), file);
    return bio;
}

}  // namespace tls1
