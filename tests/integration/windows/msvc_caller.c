/* A caller of the C interface built for the MSVC ABI (clang --target=x86_64-pc-windows-msvc,
 * linked by lld-link) with no C runtime at all: it declares the few kernel32 functions it
 * calls, so nothing of mingw's runtime, nor any other, is in it. It generates a pair into a
 * folder that only a wide path names, loads it by its UTF-8 path, signs and verifies through
 * calls of up to seven arguments (the last three on the stack), reads 64-bit results, and frees
 * every text the library handed out with the library's own function: it has no free() of its
 * own. It prints what it found and exits 0 when all held. */
#include <stddef.h>

#include <tls1/certificate_c.h>

typedef void* HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD handle);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void* bytes, DWORD size,
                                               DWORD* written, void* overlapped);
__declspec(dllimport) BOOL __stdcall CreateDirectoryW(const wchar_t* path, void* security);
__declspec(dllimport) DWORD __stdcall GetFileAttributesW(const wchar_t* path);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* What the interface's types are under this ABI; a mismatch stops the build. */
typedef char seconds_are_64_bits[sizeof(tls1_seconds) == 8 ? 1 : -1];
typedef char sizes_are_64_bits[sizeof(size_t) == 8 ? 1 : -1];
typedef char results_are_ints[sizeof(enum tls1_result) == sizeof(int) ? 1 : -1];
typedef char wide_is_utf16[sizeof(wchar_t) == 2 ? 1 : -1];

/* "Сертификаты" (Cyrillic), as the wide name Windows holds and as the UTF-8 text the library
 * is given. */
static const wchar_t wide_folder[] =
    L"\u0421\u0435\u0440\u0442\u0438\u0444\u0438\u043a\u0430\u0442\u044b";
static const wchar_t wide_certificate[] =
    L"\u0421\u0435\u0440\u0442\u0438\u0444\u0438\u043a\u0430\u0442\u044b\\msvc.crt";
#define UTF8_FOLDER \
    "\xd0\xa1\xd0\xb5\xd1\x80\xd1\x82\xd0\xb8\xd1\x84\xd0\xb8\xd0\xba\xd0\xb0\xd1\x82\xd1\x8b"

static int failures = 0;

static size_t length_of(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

static void print(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)length_of(text), &written, NULL);
}

static void check(int holds, const char* what) {
    print(holds ? "ok: " : "FAILED: ");
    print(what);
    print("\n");
    if (!holds) ++failures;
}

static int same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

void caller_main(void) {
    tls1_generation* generation = NULL;
    tls1_certificate* made = NULL;
    tls1_certificate* loaded = NULL;
    tls1_certificate* none = NULL;
    char* fingerprint = NULL;
    char* loaded_fingerprint = NULL;
    char* signature = NULL;
    char* path = NULL;
    char* reason = NULL;
    char* no_signature = NULL;
    size_t signature_length = 0;
    size_t path_length = 0;
    tls1_seconds remaining = 0;
    int matches = -1;
    int changed = -1;

    check(CreateDirectoryW(wide_folder, NULL) != 0, "a folder only a wide path names");
    check(tls1_generate_start("msvc", UTF8_FOLDER, &generation) == TLS1_OK, "generation started");
    check(tls1_generation_wait(generation, 600000ul) == TLS1_OK, "generation ended in time");
    check(tls1_generation_take(generation, &made) == TLS1_OK && made != NULL, "generation taken");
    check(GetFileAttributesW(wide_certificate) != INVALID_FILE_ATTRIBUTES,
          "the certificate is in the folder of the wide name");
    check(tls1_certificate_remaining_validity(made, &remaining) == TLS1_OK &&
              remaining > (tls1_seconds)364 * 86400 && remaining <= (tls1_seconds)365 * 86400,
          "remaining validity as a 64-bit number: 365 days");
    check(tls1_certificate_fingerprint(made, &fingerprint, NULL) == TLS1_OK &&
              length_of(fingerprint) == 59,
          "fingerprint");

    check(tls1_lookup(UTF8_FOLDER "/msvc.crt", UTF8_FOLDER "/msvc.key", &loaded) == TLS1_OK,
          "the pair loaded by its UTF-8 paths");
    check(tls1_certificate_path(loaded, &path, &path_length) == TLS1_OK &&
              same_text(path, UTF8_FOLDER "\\msvc.crt") && path_length == length_of(path),
          "its path handed back in UTF-8, with a backslash");
    check(tls1_certificate_fingerprint(loaded, &loaded_fingerprint, NULL) == TLS1_OK &&
              same_text(fingerprint, loaded_fingerprint),
          "the same fingerprint");
    check(tls1_certificate_sign(loaded, "a\0b", 3, &signature, &signature_length, &reason) ==
                  TLS1_OK &&
              signature_length == 684 && reason == NULL,
          "signed three bytes with a NUL among them");
    check(tls1_certificate_verify(made, "a\0b", 3, signature, signature_length, &matches,
                                  &reason) == TLS1_OK &&
              matches == 1,
          "the signature verifies");
    check(tls1_certificate_verify(made, "a\0c", 3, signature, signature_length, &changed,
                                  &reason) == TLS1_OK &&
              changed == 0,
          "a changed message does not");
    check(tls1_from_public_key("not a certificate", 17, &none) == TLS1_ERROR_NO_CERTIFICATE &&
              none == NULL,
          "text without a certificate is a result code");
    tls1_string_free(signature);
    signature = NULL;
    check(tls1_certificate_sign(made, "m", 1, &signature, NULL, NULL) == TLS1_OK, "signed again");
    tls1_certificate_free(loaded);
    check(tls1_lookup(UTF8_FOLDER "/msvc.crt", "missing.key", &loaded) == TLS1_OK &&
              tls1_certificate_sign(loaded, "m", 1, &no_signature, NULL, &reason) ==
                  TLS1_ERROR_FAILED &&
              no_signature == NULL && reason != NULL &&
              same_text(reason, "Failed to create private key file."),
          "a missing key file is a result code with the library's reason");

    /* Every text back to the library that allocated it. */
    tls1_string_free(reason);
    tls1_string_free(path);
    tls1_string_free(signature);
    tls1_string_free(loaded_fingerprint);
    tls1_string_free(fingerprint);
    tls1_certificate_free(loaded);
    tls1_certificate_free(made);
    print(failures == 0 ? "every check held\n" : "some checks failed\n");
    ExitProcess(failures == 0 ? 0u : 1u);
}
