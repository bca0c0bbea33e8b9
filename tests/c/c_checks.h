/* A small harness for the C interface's tests, in C: checks that count failures and say where,
 * and a table of named cases, one of which a run carries out. */
#ifndef TLS1_TESTS_C_CHECKS_H
#define TLS1_TESTS_C_CHECKS_H

#include <stddef.h>

#include <tls1/certificate_c.h>

/* What a case is given: the folder the generation case writes the shared pair to, and a folder
 * of the case's own (made by the harness). */
struct test_folders {
    const char* pair;
    const char* work;
};

struct test_case {
    const char* name;
    void (*run)(const struct test_folders* folders);
};

/* Runs the case named by argv[1] with the folders argv[2] and argv[3]; 0 when every check held,
 * 1 otherwise, 77 when the case was skipped and no check failed. */
int run_case(const struct test_case* cases, size_t count, int argc, char** argv);

/* Marks the running case as skipped, saying why (ctest reports it so). */
void skip_case(const char* reason);

void check_that(int holds, const char* what, const char* file, int line);
void check_result(int result, int expected, const char* call, const char* file, int line);
void check_text(const char* text, const char* expected, const char* what, const char* file,
                int line);

#define CHECK(condition) check_that((condition) != 0, #condition, __FILE__, __LINE__)
#define CHECK_RESULT(call, expected) check_result((call), (expected), #call, __FILE__, __LINE__)
#define CHECK_TEXT(text, expected) check_text((text), (expected), #text, __FILE__, __LINE__)

/* "DIRECTORY/NAME" in memory of the test's own (free()); separators as given. */
char* joined(const char* directory, const char* name);

/* The text with '/' turned into '\' on Windows, the form the library hands paths out in; in
 * memory of the test's own. */
char* preferred(const char* path);

/* Platform helpers over UTF-8 paths (wide ones on Windows): 1 on success. */
int make_directory(const char* path);
int copy_file(const char* from, const char* to);
int on_windows(void);

/* Key searches held at a gate (POSIX: this program's RSA_generate_key_ex in front of
 * OpenSSL's): while it is closed, every key search the library starts waits for it to open, then
 * fails, so that a generation lasts as long as the test wants and costs no key. Closing returns
 * 0 where the platform has no such gate. */
int close_key_search_gate(void);
/* Opens the gate after MILLISECONDS, from a thread of its own; returns at once. */
void open_key_search_gate_after(unsigned milliseconds);

/* Real limits on this process (POSIX), 0 where they cannot be set. No thread can be started:
 * the process becomes the user nobody (whom a process limit binds, unlike root) under a limit
 * of one process or thread; for good. No more address space than is mapped now and HEADROOM
 * bytes. Lifting either leaves the rest as it was. */
int limit_threads(void);
void lift_thread_limit(void);
int limit_address_space(size_t headroom);
void lift_address_space_limit(void);

/* The whole file's bytes, NUL-terminated, in memory of the test's own; NULL when unreadable. */
char* read_file(const char* path);

#endif
