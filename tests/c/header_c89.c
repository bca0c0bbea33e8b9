/* The public C header, compiled as C89 with every warning an error: a caller on an old compiler
 * or in strict mode can include it. */
#include <tls1/certificate_c.h>

/* Uses each type the header declares, so that a mistake in any of them shows. */
int tls1_header_compiles_as_c89(const tls1_certificate* certificate, tls1_generation* generation,
                                tls1_seconds* seconds) {
    enum tls1_result result = TLS1_OK;
    (void)generation;
    if (certificate == NULL) result = TLS1_ERROR_ARGUMENT;
    if (result == TLS1_OK)
        result = (enum tls1_result)tls1_certificate_remaining_validity(certificate, seconds);
    return (int)result;
}
