/*
 * Records the outcome of checks in two file-wide variables and turns them into the exit code of a
 * run that carries out one named case. A failed check prints its place and returns, so the case
 * goes on and can report several failures. run_case reads both variables once the case has
 * returned; nothing resets them, which suits a process that runs a single case.
 */
#include "c_checks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;
static int skipped = 0;

void skip_case(const char* reason) {
    skipped = 1;
    printf("skipped: %s\n", reason);
}

void check_that(int holds, const char* what, const char* file, int line) {
    if (holds) return;
    ++failures;
    fprintf(stderr, "%s:%d: FAILED: %s\n", file, line, what);
}

void check_result(int result, int expected, const char* call, const char* file, int line) {
    if (result == expected) return;
    ++failures;
    fprintf(stderr, "%s:%d: FAILED: %s\n  gave %d (%s), expected %d (%s)\n", file, line, call,
            result, tls1_result_text(result), expected, tls1_result_text(expected));
}

void check_text(const char* text, const char* expected, const char* what, const char* file,
                int line) {
    /* A NULL text counts as a failure and never reaches strcmp; expected must not be NULL. */
    if (text != NULL && strcmp(text, expected) == 0) return;
    ++failures;
    fprintf(stderr, "%s:%d: FAILED: %s is \"%s\", expected \"%s\"\n", file, line, what,
            text ? text : "(null)", expected);
}

char* joined(const char* directory, const char* name) {
    /* Two bytes more than the names, for the slash and the NUL: "work" and "a.crt" take 4 + 5 + 2
       = 11. */
    char* path = malloc(strlen(directory) + strlen(name) + 2);
    if (path == NULL) abort();
    sprintf(path, "%s/%s", directory, name);
    return path;
}

char* preferred(const char* path) {
    char* copy = malloc(strlen(path) + 1);
    char* at;
    if (copy == NULL) abort();
    strcpy(copy, path);
    if (on_windows()) {
        for (at = copy; *at != '\0'; ++at) {
            if (*at == '/') *at = '\\';
        }
    }
    return copy;
}

char* read_file(const char* path) {
    FILE* file = fopen(path, "rb");
    char* bytes = NULL;
    size_t size = 0;
    size_t got;
    char buffer[4096];
    if (file == NULL) return NULL;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        /* The spare byte leaves room for the final NUL: reads of 4096 and 904 bytes end in a block
           of 5001. */
        char* grown = realloc(bytes, size + got + 1);
        if (grown == NULL) abort();
        bytes = grown;
        memcpy(bytes + size, buffer, got);
        size += got;
    }
    fclose(file);
    /* An empty file never enters the loop, so it gets its own empty text; NULL would mean it could
       not be opened. */
    if (bytes == NULL)
        bytes = calloc(1, 1);
    else
        bytes[size] = '\0';
    return bytes;
}

int run_case(const struct test_case* cases, size_t count, int argc, char** argv) {
    size_t i;
    struct test_folders folders;
    if (argc != 4) {
        fprintf(stderr, "usage: %s CASE PAIR_FOLDER WORK_FOLDER\n", argv[0]);
        return 2;
    }
    folders.pair = argv[2];
    folders.work = argv[3];
    if (!make_directory(folders.pair) || !make_directory(folders.work)) {
        fprintf(stderr, "cannot make the folders %s and %s\n", folders.pair, folders.work);
        return 2;
    }
    for (i = 0; i < count; ++i) {
        if (strcmp(cases[i].name, argv[1]) != 0) continue;
        cases[i].run(&folders);
        /* Tested before skipped, so a failed check still gives 1 in a case that also called
           skip_case. */
        if (failures != 0) return 1;
        if (skipped) return 77;
        printf("%s: every check held\n", argv[1]);
        return 0;
    }
    fprintf(stderr, "no case %s\n", argv[1]);
    return 2;
}
