/* Prints each argument it was started with on a line of its own, as the Windows C runtime splits
   its command line: the zip test puts it in the place of a program that a command line of the
   zip's README.txt starts (schtasks), to see what that program is handed. */
#include <stdio.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) printf("%s\n", argv[i]);
    return 0;
}
