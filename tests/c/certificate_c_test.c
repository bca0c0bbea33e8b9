/* The C interface from C, as a caller uses it: results, texts handed out and freed by the
 * library, UTF-8 paths, and a result code for every failure. The generation case makes the pair
 * that the other cases load (RSA-4096 takes seconds); ctest runs it first. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_checks.h"

/* "Сертификаты" (Cyrillic) in UTF-8: outside the ANSI code page, so on Windows only the wide
 * form of the path names the folder. */
#define WIDE_FOLDER \
    "\xd0\xa1\xd0\xb5\xd1\x80\xd1\x82\xd0\xb8\xd1\x84\xd0\xb8\xd0\xba\xd0\xb0\xd1\x82\xd1\x8b"

/* A pointer that no call hands out: outputs preset to it must come back NULL after a failure. */
static char stale_text[] = "stale";
#define STALE ((void*)stale_text)

static int is_fingerprint(const char* text) {
    int i;
    if (text == NULL || strlen(text) != 59) return 0;
    for (i = 0; i < 59; ++i) {
        const char c = text[i];
        if (i % 3 == 2 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    return 1;
}

/* Signs the message with the certificate and checks the signature against a second object (a
 * peer's); 1 when the signature verifies and a changed message does not. */
static int signs_for(const tls1_certificate* signer, const tls1_certificate* peer) {
    char* signature = NULL;
    size_t length = 0;
    int matches = -1;
    int changed = -1;
    CHECK_RESULT(tls1_certificate_sign(signer, "hello", 5, &signature, &length, NULL), TLS1_OK);
    if (signature == NULL) return 0;
    CHECK(length == strlen(signature));
    CHECK_RESULT(tls1_certificate_verify(peer, "hello", 5, signature, length, &matches, NULL),
                 TLS1_OK);
    CHECK_RESULT(tls1_certificate_verify(peer, "hellO", 5, signature, length, &changed, NULL),
                 TLS1_OK);
    tls1_string_free(signature);
    return matches == 1 && changed == 0;
}

static void check_paths(const tls1_certificate* certificate, const char* certificate_file,
                        const char* key_file) {
    char* path = STALE;
    size_t length = 99;
    char* expected = preferred(certificate_file);
    CHECK_RESULT(tls1_certificate_path(certificate, &path, &length), TLS1_OK);
    CHECK_TEXT(path, expected);
    CHECK(path != NULL && length == strlen(path));
    tls1_string_free(path);
    free(expected);
    expected = preferred(key_file);
    CHECK_RESULT(tls1_certificate_key_path(certificate, &path, NULL), TLS1_OK);
    CHECK_TEXT(path, expected);
    tls1_string_free(path);
    free(expected);
}

/* Two generations at once: one waited for and taken, the other freed while it runs, which waits
 * for it, so its pair is whole. The second's name is UTF-8 outside ASCII ("dropped-café"), which
 * names its files on Windows through the code page for file names. */
static void generation(const struct test_folders* folders) {
    tls1_generation* kept = NULL;
    tls1_generation* dropped = NULL;
    tls1_certificate* certificate = STALE;
    tls1_certificate* dropped_pair = NULL;
    char* fingerprint = NULL;
    int valid = -1;
    tls1_seconds remaining = 0;
    char* certificate_file = joined(folders->pair, "host.crt");
    char* key_file = joined(folders->pair, "host.key");
    char* dropped_certificate = joined(folders->work, "dropped-caf\xc3\xa9.crt");
    char* dropped_key = joined(folders->work, "dropped-caf\xc3\xa9.key");

    CHECK_RESULT(tls1_generate_start("host", folders->pair, &kept), TLS1_OK);
    CHECK_RESULT(tls1_generate_start("dropped-caf\xc3\xa9", folders->work, &dropped), TLS1_OK);
    /* An RSA-4096 key takes far longer than no time at all; the longest wait lasts until it is
     * there. */
    CHECK_RESULT(tls1_generation_wait(kept, 0), TLS1_TIMEOUT);
    CHECK_RESULT(tls1_generation_wait(kept, ULONG_MAX), TLS1_OK);
    tls1_generation_free(dropped);
    CHECK_RESULT(tls1_generation_take(kept, &certificate), TLS1_OK);
    if (certificate == NULL) return;

    CHECK_RESULT(tls1_certificate_is_valid(certificate, &valid), TLS1_OK);
    CHECK(valid == 1);
    CHECK_RESULT(tls1_certificate_remaining_validity(certificate, &remaining), TLS1_OK);
    CHECK(remaining > 364 * 86400 && remaining <= 365 * 86400);
    CHECK_RESULT(tls1_certificate_fingerprint(certificate, &fingerprint, NULL), TLS1_OK);
    CHECK(is_fingerprint(fingerprint));
    tls1_string_free(fingerprint);
    check_paths(certificate, certificate_file, key_file);
    CHECK(signs_for(certificate, certificate));

    CHECK_RESULT(tls1_lookup(dropped_certificate, dropped_key, &dropped_pair), TLS1_OK);
    CHECK(dropped_pair != NULL && signs_for(dropped_pair, dropped_pair));
    tls1_certificate_free(dropped_pair);
    tls1_certificate_free(certificate);
    free(certificate_file);
    free(key_file);
    free(dropped_certificate);
    free(dropped_key);
}

#if ULONG_MAX > 0xffffffffUL
/* Around where the time in nanoseconds (9223372036855 ms and more) and the deadline, now plus
 * that time, pass what 64 signed bits hold; the longest wait still timed. */
#define WIDE_WAITS 9223372036855ul, 9223372036854ul, 3153599999999ul,
#else
#define WIDE_WAITS
#endif

/* However long a caller waits, the wait returns when the generation ends; a short one still runs
 * out first. Each generation is held at the key search gate, which then fails it: no key. */
static void long_waits(const struct test_folders* folders) {
    static const unsigned long waits[] = {WIDE_WAITS ULONG_MAX / 2, ULONG_MAX};
    size_t i;
    if (!close_key_search_gate()) {
        skip_case("no key search gate on this platform");
        return;
    }
    for (i = 0; i < sizeof waits / sizeof waits[0]; ++i) {
        tls1_generation* generation = NULL;
        tls1_certificate* certificate = STALE;
        close_key_search_gate();
        CHECK_RESULT(tls1_generate_start("held", folders->work, &generation), TLS1_OK);
        if (generation == NULL) return;
        CHECK_RESULT(tls1_generation_wait(generation, 20), TLS1_TIMEOUT);
        open_key_search_gate_after(100);
        if (tls1_generation_wait(generation, waits[i]) != TLS1_OK) {
            check_that(0, "a long wait returned before the generation ended", __FILE__, __LINE__);
            fprintf(stderr, "  the wait of %lu ms\n", waits[i]);
        }
        CHECK_RESULT(tls1_generation_take(generation, &certificate), TLS1_ERROR_FAILED);
    }
}

/* A generation that fails is a result code, with its line in the "tls" log (TOBRISK_LOG_CONFIG
 * sends it to the file named by TLS1_TEST_LOG_FILE). */
static void generation_failure(const struct test_folders* folders) {
    tls1_generation* generation = NULL;
    tls1_certificate* certificate = STALE;
    char* missing = joined(folders->work, "missing");
    char* log;
    CHECK_RESULT(tls1_generate_start("host", missing, &generation), TLS1_OK);
    /* Without a place for the certificate the generation stays the caller's. */
    CHECK_RESULT(tls1_generation_take(generation, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_generation_take(generation, &certificate), TLS1_ERROR_FAILED);
    CHECK(certificate == NULL);
    log = read_file(getenv("TLS1_TEST_LOG_FILE"));
    CHECK(log != NULL && strstr(log, "ERROR tls - Failed to") != NULL &&
          strstr(log, ", at file: ") != NULL);
    free(log);
    free(missing);
}

/* lookup by paths of every kind, the paths handed back as given, and its failures. */
static void lookup(const struct test_folders* folders) {
    tls1_certificate* certificate = NULL;
    tls1_certificate* missing = STALE;
    char* certificate_file = joined(folders->pair, "host.crt");
    char* key_file = joined(folders->pair, "host.key");
    char* folder = joined(folders->work, WIDE_FOLDER);
    char* wide_certificate = joined(folder, "host.crt");
    char* wide_key = joined(folder, "host.key");
    char* nowhere = joined(folders->work, "missing.crt");

    CHECK_RESULT(tls1_lookup(certificate_file, key_file, &certificate), TLS1_OK);
    CHECK(certificate != NULL && signs_for(certificate, certificate));
    tls1_certificate_free(certificate);

    /* Read, and its key signs, by the UTF-8 path of a folder only a wide path names. */
    CHECK(make_directory(folder) && copy_file(certificate_file, wide_certificate) &&
          copy_file(key_file, wide_key));
    certificate = NULL;
    CHECK_RESULT(tls1_lookup(wide_certificate, wide_key, &certificate), TLS1_OK);
    if (certificate != NULL) {
        check_paths(certificate, wide_certificate, wide_key);
        CHECK(signs_for(certificate, certificate));
    }
    tls1_certificate_free(certificate);

    CHECK_RESULT(tls1_lookup(nowhere, key_file, &missing), TLS1_ERROR_FAILED);
    CHECK(missing == NULL);
    /* Not UTF-8: no path on Windows; elsewhere bytes that name no file. */
    missing = STALE;
    CHECK_RESULT(tls1_lookup("\xff\xfe.crt", key_file, &missing),
                 on_windows() ? TLS1_ERROR_ARGUMENT : TLS1_ERROR_FAILED);
    CHECK(missing == NULL);
    free(certificate_file);
    free(key_file);
    free(folder);
    free(wide_certificate);
    free(wide_key);
    free(nowhere);
}

/* A peer's PEM text: the same certificate without files; it verifies but cannot sign. */
static void from_public_key(const struct test_folders* folders) {
    tls1_certificate* pair = NULL;
    tls1_certificate* peer = STALE;
    char* pem = NULL;
    size_t length = 0;
    char* path = STALE;
    size_t path_length = 99;
    char* signature = STALE;
    char* reason = NULL;
    char* pair_fingerprint = NULL;
    char* peer_fingerprint = NULL;
    char* certificate_file = joined(folders->pair, "host.crt");
    char* key_file = joined(folders->pair, "host.key");
    size_t i;
    static const struct {
        const char* text;
        size_t length;
    } no_certificates[] = {
        {"", 0}, {NULL, 0}, {"not a certificate", 17}, {"-----BEGIN CERTIFICATE-----\n", 28}};

    CHECK_RESULT(tls1_lookup(certificate_file, key_file, &pair), TLS1_OK);
    if (pair == NULL) return;
    CHECK_RESULT(tls1_certificate_to_pem(pair, &pem, &length, NULL), TLS1_OK);
    CHECK(pem != NULL && length == strlen(pem) &&
          strncmp(pem, "-----BEGIN CERTIFICATE-----\n", 28) == 0);
    /* Only LENGTH bytes are read: what follows them is no part of the text. */
    CHECK_RESULT(tls1_from_public_key(pem, length - 30, &peer), TLS1_ERROR_NO_CERTIFICATE);
    CHECK(peer == NULL);
    CHECK_RESULT(tls1_from_public_key(pem, length, &peer), TLS1_OK);
    if (peer == NULL) return;

    CHECK_RESULT(tls1_certificate_fingerprint(pair, &pair_fingerprint, NULL), TLS1_OK);
    CHECK_RESULT(tls1_certificate_fingerprint(peer, &peer_fingerprint, NULL), TLS1_OK);
    CHECK(pair_fingerprint && peer_fingerprint && strcmp(pair_fingerprint, peer_fingerprint) == 0);
    CHECK_RESULT(tls1_certificate_path(peer, &path, &path_length), TLS1_OK);
    CHECK_TEXT(path, "");
    CHECK(path_length == 0);
    CHECK(signs_for(pair, peer));
    CHECK_RESULT(tls1_certificate_sign(peer, "hello", 5, &signature, NULL, &reason),
                 TLS1_ERROR_FAILED);
    CHECK(signature == NULL);
    CHECK_TEXT(reason, "Failed to create private key file.");

    for (i = 0; i < sizeof no_certificates / sizeof no_certificates[0]; ++i) {
        tls1_certificate* none = STALE;
        CHECK_RESULT(
            tls1_from_public_key(no_certificates[i].text, no_certificates[i].length, &none),
            TLS1_ERROR_NO_CERTIFICATE);
        CHECK(none == NULL);
    }
    tls1_string_free(reason);
    tls1_string_free(path);
    tls1_string_free(pem);
    tls1_string_free(pair_fingerprint);
    tls1_string_free(peer_fingerprint);
    tls1_certificate_free(peer);
    tls1_certificate_free(pair);
    free(certificate_file);
    free(key_file);
}

/* Messages are bytes of a given length, NUL bytes and all; the library's reasons reach the
 * caller. */
static void sign_and_verify(const struct test_folders* folders) {
    static const char message[] = "a\0b\0c";
    tls1_certificate* pair = NULL;
    tls1_certificate* keyless = NULL;
    tls1_certificate* not_a_key = NULL;
    char* signature = NULL;
    size_t length = 0;
    char* empty_signature = NULL;
    int matches = -1;
    char* reason = STALE;
    char* certificate_file = joined(folders->pair, "host.crt");
    char* key_file = joined(folders->pair, "host.key");
    char* no_key = joined(folders->work, "missing.key");
    size_t i;
    struct {
        const void* message;
        size_t length;
        int matches;
    } rows[] = {{message, sizeof message - 1, 1}, {message, 1, 0}, {"a", 1, 0}};

    CHECK_RESULT(tls1_lookup(certificate_file, key_file, &pair), TLS1_OK);
    if (pair == NULL) return;
    CHECK_RESULT(
        tls1_certificate_sign(pair, message, sizeof message - 1, &signature, &length, &reason),
        TLS1_OK);
    CHECK(reason == NULL);
    /* One line of Base64 for an RSA-4096 key. */
    CHECK(signature != NULL && length == 684 && strlen(signature) == 684);
    for (i = 0; signature && i < sizeof rows / sizeof rows[0]; ++i) {
        matches = -1;
        CHECK_RESULT(tls1_certificate_verify(pair, rows[i].message, rows[i].length, signature,
                                             length, &matches, NULL),
                     TLS1_OK);
        CHECK(matches == rows[i].matches);
    }
    /* The signature's own length counts too: cut short, it is no signature. */
    CHECK_RESULT(tls1_certificate_verify(pair, message, sizeof message - 1, signature, length - 4,
                                         &matches, NULL),
                 TLS1_OK);
    CHECK(matches == 0);
    tls1_string_free(signature);
    /* The empty message, as NULL with no length. */
    CHECK_RESULT(tls1_certificate_sign(pair, NULL, 0, &empty_signature, NULL, NULL), TLS1_OK);
    CHECK_RESULT(tls1_certificate_verify(pair, "", 0, empty_signature, strlen(empty_signature),
                                         &matches, NULL),
                 TLS1_OK);
    CHECK(matches == 1);

    /* A key file that is not there, and one that holds no key: the library's reasons. */
    CHECK_RESULT(tls1_lookup(certificate_file, no_key, &keyless), TLS1_OK);
    CHECK_RESULT(tls1_lookup(certificate_file, certificate_file, &not_a_key), TLS1_OK);
    reason = STALE;
    CHECK_RESULT(tls1_certificate_sign(keyless, "m", 1, &signature, &length, &reason),
                 TLS1_ERROR_FAILED);
    CHECK_TEXT(reason, "Failed to create private key file.");
    tls1_string_free(reason);
    CHECK_RESULT(tls1_certificate_sign(not_a_key, "m", 1, &signature, &length, &reason),
                 TLS1_ERROR_FAILED);
    CHECK_TEXT(reason, "Failed to initialize signature.");
    CHECK(signature == NULL && length == 0);
    tls1_string_free(reason);
    /* Without a place for the reason the result is the same. */
    CHECK_RESULT(tls1_certificate_sign(keyless, "m", 1, &signature, NULL, NULL), TLS1_ERROR_FAILED);

    tls1_string_free(empty_signature);
    tls1_certificate_free(not_a_key);
    tls1_certificate_free(keyless);
    tls1_certificate_free(pair);
    free(certificate_file);
    free(key_file);
    free(no_key);
}

/* Where no thread can be started for it, a generation is a result code and no handle. */
static void no_thread(const struct test_folders* folders) {
    tls1_generation* generation = STALE;
    if (!limit_threads()) {
        skip_case("needs root and POSIX limits, to become a user whom a process limit binds");
        return;
    }
    CHECK_RESULT(tls1_generate_start("host", folders->work, &generation), TLS1_ERROR_NO_THREAD);
    CHECK(generation == NULL);
    lift_thread_limit();
}

/* Memory that runs out is a result code, and nothing is handed out: a message larger than the
 * address space left under a limit. The same call succeeds once the limit is lifted. The message
 * is eight times the headroom: what the process maps may shrink after the limit is set (idle
 * threads of the logging pool ending and giving back their stacks). */
static void no_memory(const struct test_folders* folders) {
    const size_t size = (size_t)128 << 20;
    char* message = malloc(size);
    tls1_certificate* pair = NULL;
    tls1_certificate* peer = STALE;
    char* signature = STALE;
    size_t length = 99;
    int matches = -1;
    char* reason = STALE;
    char* certificate_file = joined(folders->pair, "host.crt");
    char* key_file = joined(folders->pair, "host.key");

    if (message == NULL) abort();
    memset(message, 'm', size);
    CHECK_RESULT(tls1_lookup(certificate_file, key_file, &pair), TLS1_OK);
    if (pair != NULL && !limit_address_space(size / 8)) {
        skip_case("no address space limit here (Windows, or AddressSanitizer's reservations)");
    } else if (pair != NULL) {
        CHECK_RESULT(tls1_certificate_sign(pair, message, size, &signature, &length, &reason),
                     TLS1_ERROR_NO_MEMORY);
        CHECK(signature == NULL && length == 0 && reason == NULL);
        CHECK_RESULT(tls1_certificate_verify(pair, message, size, "c2ln", 4, &matches, &reason),
                     TLS1_ERROR_NO_MEMORY);
        CHECK(matches == 0 && reason == NULL);
        CHECK_RESULT(tls1_from_public_key(message, size, &peer), TLS1_ERROR_NO_MEMORY);
        CHECK(peer == NULL);
        lift_address_space_limit();

        CHECK_RESULT(tls1_certificate_sign(pair, message, size, &signature, &length, NULL),
                     TLS1_OK);
        CHECK(signature != NULL && length == 684);
        tls1_string_free(signature);
    }
    tls1_certificate_free(pair);
    free(message);
    free(certificate_file);
    free(key_file);
}

/* Every function answers a NULL where a pointer must be given with TLS1_ERROR_ARGUMENT and
 * leaves no stale output; the freeing functions take NULL. */
static void arguments(const struct test_folders* folders) {
    tls1_certificate* pair = NULL;
    tls1_certificate* none = STALE;
    tls1_generation* generation = STALE;
    char* text = STALE;
    size_t length = 99;
    int flag = 7;
    tls1_seconds seconds = 7;
    char* reason = STALE;
    char* certificate_file = joined(folders->pair, "host.crt");
    char* key_file = joined(folders->pair, "host.key");
    int i;
    static const struct {
        int result;
        const char* text;
    } texts[] = {{TLS1_OK, "success"},
                 {TLS1_TIMEOUT, "the generation still runs"},
                 {TLS1_ERROR_ARGUMENT, "invalid argument"},
                 {TLS1_ERROR_FAILED, "the library failed the call"},
                 {TLS1_ERROR_NO_CERTIFICATE, "the text holds no readable PEM certificate"},
                 {TLS1_ERROR_NO_THREAD, "no thread could be started for the generation"},
                 {TLS1_ERROR_NO_MEMORY, "out of memory"},
                 {-1, "unknown result"},
                 {7, "unknown result"}};

    CHECK_RESULT(tls1_lookup(certificate_file, key_file, &pair), TLS1_OK);
    if (pair == NULL) return;

    CHECK_RESULT(tls1_generate_start(NULL, folders->work, &generation), TLS1_ERROR_ARGUMENT);
    CHECK(generation == NULL);
    CHECK_RESULT(tls1_generate_start("host", NULL, &generation), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_generate_start("host", folders->work, NULL), TLS1_ERROR_ARGUMENT);
    if (on_windows()) {
        /* Not UTF-8, and a name the code page for file names lacks (Cyrillic): the library's
         * narrow name could not give it back. */
        CHECK_RESULT(tls1_generate_start("\xff", folders->work, &generation), TLS1_ERROR_ARGUMENT);
        CHECK_RESULT(tls1_generate_start(WIDE_FOLDER, folders->work, &generation),
                     TLS1_ERROR_ARGUMENT);
        CHECK(generation == NULL);
    }
    CHECK_RESULT(tls1_generation_wait(NULL, 0), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_generation_take(NULL, &none), TLS1_ERROR_ARGUMENT);
    CHECK(none == NULL);
    CHECK_RESULT(tls1_lookup(NULL, key_file, &none), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_lookup(certificate_file, NULL, &none), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_lookup(certificate_file, key_file, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_from_public_key(NULL, 10, &none), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_from_public_key("x", 1, NULL), TLS1_ERROR_ARGUMENT);

    CHECK_RESULT(tls1_certificate_is_valid(NULL, &flag), TLS1_ERROR_ARGUMENT);
    CHECK(flag == 0);
    CHECK_RESULT(tls1_certificate_is_valid(pair, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_remaining_validity(NULL, &seconds), TLS1_ERROR_ARGUMENT);
    CHECK(seconds == 0);
    CHECK_RESULT(tls1_certificate_remaining_validity(pair, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_to_pem(NULL, &text, &length, &reason), TLS1_ERROR_ARGUMENT);
    CHECK(text == NULL && length == 0 && reason == NULL);
    CHECK_RESULT(tls1_certificate_to_pem(pair, NULL, &length, NULL), TLS1_ERROR_ARGUMENT);
    text = STALE;
    CHECK_RESULT(tls1_certificate_fingerprint(NULL, &text, NULL), TLS1_ERROR_ARGUMENT);
    CHECK(text == NULL);
    CHECK_RESULT(tls1_certificate_fingerprint(pair, NULL, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_sign(NULL, "m", 1, &text, NULL, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_sign(pair, NULL, 1, &text, NULL, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_sign(pair, "m", 1, NULL, NULL, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_verify(NULL, "m", 1, "s", 1, &flag, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_verify(pair, NULL, 1, "s", 1, &flag, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_verify(pair, "m", 1, NULL, 1, &flag, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_verify(pair, "m", 1, "s", 1, NULL, NULL), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_path(NULL, &text, &length), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_path(pair, NULL, &length), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_key_path(NULL, &text, &length), TLS1_ERROR_ARGUMENT);
    CHECK_RESULT(tls1_certificate_key_path(pair, NULL, &length), TLS1_ERROR_ARGUMENT);
    CHECK(text == NULL);

    tls1_generation_free(NULL);
    tls1_certificate_free(NULL);
    tls1_string_free(NULL);
    for (i = 0; i < (int)(sizeof texts / sizeof texts[0]); ++i) {
        CHECK_TEXT(tls1_result_text(texts[i].result), texts[i].text);
    }
    tls1_certificate_free(pair);
    free(certificate_file);
    free(key_file);
}

int main(int argc, char** argv) {
    static const struct test_case cases[] = {{"generation", generation},
                                             {"generation_failure", generation_failure},
                                             {"lookup", lookup},
                                             {"from_public_key", from_public_key},
                                             {"sign_and_verify", sign_and_verify},
                                             {"arguments", arguments},
                                             {"long_waits", long_waits},
                                             {"no_thread", no_thread},
                                             {"no_memory", no_memory}};
    return run_case(cases, sizeof cases / sizeof cases[0], argc, argv);
}
