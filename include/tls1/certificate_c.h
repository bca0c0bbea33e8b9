/* The C interface of the tls1 certificates library: what tls1::ICertificate offers, in plain C,
 * for callers built with any compiler (MSVC among them) and for other languages. Link
 * vesmar_tls_certificates_c_1.3 (vesmar_tls_certificates_c_1.3.dll on Windows,
 * libvesmar_tls_certificates_c_1.3.so elsewhere).
 *
 * - Every function but the freeing ones and tls1_result_text returns a result code, TLS1_OK or
 *   one of those below, and hands its results out through pointer arguments. When it fails, an
 *   output pointer it was given is set to NULL (a number to 0). No exception, signal or jump
 *   leaves a function.
 * - Text handed out is NUL-terminated and allocated by the library: free it with
 *   tls1_string_free, never with the caller's own free(), whose C runtime may be another one.
 *   Where a length is asked for it is the text's length without the NUL; NULL skips it.
 * - Paths are UTF-8. On Windows they are converted to wide paths, so any file name can be given
 *   and is handed back as it is; elsewhere their bytes are used as they stand.
 * - Functions that may fail for a reason the library can tell take a last argument `reason`:
 *   when it is not NULL and the call returns TLS1_ERROR_FAILED, it receives that reason (free it
 *   with tls1_string_free), else NULL. Failures of a generation and of tls1_lookup are told in
 *   one ERROR line of the log4cplus logger "tls", as in the C++ interface.
 * - A certificate object never changes once made; it may be used from several threads at once,
 *   as long as none frees it meanwhile.
 */
#ifndef TLS1_CERTIFICATE_C_H
#define TLS1_CERTIFICATE_C_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(TLS1_CERTIFICATES_C_BUILDING)
#define TLS1_C_API __declspec(dllexport)
#else
#define TLS1_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TLS1_C_API __attribute__((visibility("default")))
#else
#define TLS1_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds, signed, 64 bits. */
#if defined(_MSC_VER)
typedef __int64 tls1_seconds;
#elif defined(__GNUC__)
__extension__ typedef long long tls1_seconds;
#else
typedef long long tls1_seconds;
#endif

/* The result codes. */
enum tls1_result {
    TLS1_OK = 0,
    /* tls1_generation_wait: the generation still runs when the time is up. */
    TLS1_TIMEOUT = 1,
    /* A pointer that must be given is NULL, or a text cannot be used as one: a path or name
     * that is not UTF-8 on Windows, a name the Windows code page for file names cannot hold. */
    TLS1_ERROR_ARGUMENT = 2,
    /* The library failed the call: see `reason`, or the "tls" log line. */
    TLS1_ERROR_FAILED = 3,
    /* tls1_from_public_key: the text holds no readable PEM certificate. */
    TLS1_ERROR_NO_CERTIFICATE = 4,
    /* tls1_generate_start: no thread could be started for the generation; nothing is written. */
    TLS1_ERROR_NO_THREAD = 5,
    /* Memory ran out. */
    TLS1_ERROR_NO_MEMORY = 6
};

/* A certificate with the paths of its certificate and private key files. Made by
 * tls1_generation_take, tls1_lookup and tls1_from_public_key; freed by tls1_certificate_free. */
typedef struct tls1_certificate tls1_certificate;

/* A generation running in the background. Made by tls1_generate_start; released by
 * tls1_generation_take or tls1_generation_free. */
typedef struct tls1_generation tls1_generation;

/* A short English text for a result code ("invalid argument", ...), in static storage: never
 * freed. Any other number gives "unknown result". */
TLS1_C_API const char* tls1_result_text(int result);

/* Starts generating a new RSA-4096 key and a self-signed certificate for this host in the
 * background, written to DIRECTORY/NAME.crt and DIRECTORY/NAME.key (as
 * tls1::ICertificate::generate: a pair there is replaced, the key file is unencrypted and its
 * owner's alone). *generation receives the running generation.
 * TLS1_OK; TLS1_ERROR_ARGUMENT: an argument is NULL or not a usable path or name;
 * TLS1_ERROR_NO_THREAD; TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_generate_start(const char* name, const char* directory,
                                   tls1_generation** generation);

/* Waits at most MILLISECONDS (0: does not wait) for the generation to end; a time of a century
 * or more, ULONG_MAX among them, waits until it ends.
 * TLS1_OK: it has ended, and tls1_generation_take returns at once; TLS1_TIMEOUT: it still runs;
 * TLS1_ERROR_ARGUMENT: generation is NULL. */
TLS1_C_API int tls1_generation_wait(tls1_generation* generation, unsigned long milliseconds);

/* Waits for the generation to end, releases it and gives its certificate to *certificate.
 * TLS1_OK; TLS1_ERROR_FAILED: the generation failed (its "tls" log line says why) and wrote no
 * pair; TLS1_ERROR_NO_MEMORY; TLS1_ERROR_ARGUMENT: an argument is NULL (the generation, if
 * given, is then not released). */
TLS1_C_API int tls1_generation_take(tls1_generation* generation, tls1_certificate** certificate);

/* Releases a generation that is not taken: waits for it to end, and frees its certificate.
 * NULL does nothing. */
TLS1_C_API void tls1_generation_free(tls1_generation* generation);

/* Loads the first certificate of a PEM file and remembers the private key file's path (the key
 * file is read only by tls1_certificate_sign). Only the file's first 4 MiB are read: a
 * certificate whose block ends within them is loaded whatever follows.
 * TLS1_OK; TLS1_ERROR_FAILED: the file cannot be read (a FIFO or a device is not read at all)
 * or what was read holds no certificate (the "tls" log line says why); TLS1_ERROR_ARGUMENT;
 * TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_lookup(const char* certificate_file, const char* private_key_file,
                           tls1_certificate** certificate);

/* Makes a certificate from the LENGTH bytes of PEM text at PEM (e.g. a peer's, to verify its
 * signatures); its paths are empty.
 * TLS1_OK; TLS1_ERROR_NO_CERTIFICATE; TLS1_ERROR_ARGUMENT: pem is NULL with a length, or
 * certificate is NULL; TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_from_public_key(const char* pem, size_t length, tls1_certificate** certificate);

/* Frees a certificate; its files are left as they are. NULL does nothing. */
TLS1_C_API void tls1_certificate_free(tls1_certificate* certificate);

/* *valid becomes 1 when the certificate is valid at this second, else 0 (also when its times
 * cannot be compared with the clock).
 * TLS1_OK; TLS1_ERROR_ARGUMENT. */
TLS1_C_API int tls1_certificate_is_valid(const tls1_certificate* certificate, int* valid);

/* *seconds becomes the seconds from now until the certificate's notAfter: negative once it has
 * expired, 0 when notAfter cannot be compared with the clock.
 * TLS1_OK; TLS1_ERROR_ARGUMENT. */
TLS1_C_API int tls1_certificate_remaining_validity(const tls1_certificate* certificate,
                                                   tls1_seconds* seconds);

/* *pem receives the certificate as PEM text (LF line ends).
 * TLS1_OK; TLS1_ERROR_FAILED; TLS1_ERROR_ARGUMENT; TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_certificate_to_pem(const tls1_certificate* certificate, char** pem,
                                       size_t* length, char** reason);

/* *fingerprint receives the SHA-1 fingerprint of the DER certificate: 20 lower-case hex pairs
 * joined by ':'.
 * TLS1_OK; TLS1_ERROR_FAILED; TLS1_ERROR_ARGUMENT; TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_certificate_fingerprint(const tls1_certificate* certificate, char** fingerprint,
                                            char** reason);

/* Signs the LENGTH bytes at MESSAGE (NULL with length 0 is the empty message) with SHA-256 and
 * the key in the certificate's private key file, which is opened, read and parsed on every call.
 * *signature receives the signature as one line of Base64.
 * TLS1_OK; TLS1_ERROR_FAILED: e.g. "Failed to create private key file." (the file cannot be
 * opened) or "Failed to initialize signature." (it holds no key that signs, or an encrypted one);
 * TLS1_ERROR_ARGUMENT; TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_certificate_sign(const tls1_certificate* certificate, const void* message,
                                     size_t length, char** signature, size_t* signature_length,
                                     char** reason);

/* *matches becomes 1 when the SIGNATURE_LENGTH bytes of Base64 text at SIGNATURE are a
 * signature of the LENGTH bytes at MESSAGE under the certificate's public key, else 0 (any
 * mismatch or unusable signature text).
 * TLS1_OK; TLS1_ERROR_FAILED: the public key cannot be used; TLS1_ERROR_ARGUMENT;
 * TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_certificate_verify(const tls1_certificate* certificate, const void* message,
                                       size_t length, const char* signature,
                                       size_t signature_length, int* matches, char** reason);

/* *path receives the certificate file's path in the system's preferred form (backslashes on
 * Windows), "" for a certificate made from PEM text.
 * TLS1_OK; TLS1_ERROR_ARGUMENT; TLS1_ERROR_NO_MEMORY. */
TLS1_C_API int tls1_certificate_path(const tls1_certificate* certificate, char** path,
                                     size_t* length);

/* *path receives the private key file's path, as tls1_certificate_path does. */
TLS1_C_API int tls1_certificate_key_path(const tls1_certificate* certificate, char** path,
                                         size_t* length);

/* Frees text the library handed out. NULL does nothing. */
TLS1_C_API void tls1_string_free(char* text);

#ifdef __cplusplus
}
#endif

#endif
