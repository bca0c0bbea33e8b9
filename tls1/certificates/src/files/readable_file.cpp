#include "files/readable_file.h"

namespace tls1 {

void attachFile(BIO* bio, std::FILE* file) {
    // Text mode, as a file BIO opened with "r" reads it.
    BIO_set_fp(bio, file, BIO_CLOSE | BIO_FP_TEXT);
}

}  // namespace tls1
