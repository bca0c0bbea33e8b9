/* The folders and files of a test by their wide names: the narrow text of a path is in the ANSI
 * code page on Windows, which cannot name every folder the library is given in UTF-8. */
#include <windows.h>

#include <stdlib.h>

#include "c_checks.h"

static wchar_t* widened(const char* text) {
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    wchar_t* wide;
    if (size <= 0) abort();
    wide = malloc(sizeof(wchar_t) * (size_t)size);
    if (wide == NULL) abort();
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, size);
    return wide;
}

int make_directory(const char* path) {
    wchar_t* wide = widened(path);
    int made = CreateDirectoryW(wide, NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
    free(wide);
    return made;
}

int copy_file(const char* from, const char* to) {
    wchar_t* wideFrom = widened(from);
    wchar_t* wideTo = widened(to);
    int copied = CopyFileW(wideFrom, wideTo, FALSE) != 0;
    free(wideFrom);
    free(wideTo);
    return copied;
}

int on_windows(void) { return 1; }
