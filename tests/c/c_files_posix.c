/*
 * POSIX versions of the harness's folder and file helpers, which pass paths on as plain bytes.
 */
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "c_checks.h"

int make_directory(const char* path) { return mkdir(path, 0755) == 0 || errno == EEXIST; }

int copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    FILE* out = in ? fopen(to, "wb") : NULL;
    char buffer[4096];
    size_t got;
    int copied = out != NULL;
    while (copied && (got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        copied = fwrite(buffer, 1, got, out) == got;
    }
    if (in) fclose(in);
    /* fclose writes out what is still buffered, so a full disk may show only here. */
    if (out && fclose(out) != 0) copied = 0;
    return copied;
}

int on_windows(void) { return 0; }
