#include "files/readable_file.h"

namespace tls1 {

void attachFile(BIO* bio, std::FILE* file) {
    // Without BIO_FP_TEXT: on Windows the BIO sets the file to binary mode, so that a Ctrl-Z
    // byte is no end of file; PEM reading takes either line end.
    BIO_set_fp(bio, file, BIO_CLOSE);
}

}  // namespace tls1
