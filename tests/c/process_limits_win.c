/* The limits are POSIX ones (Windows has no per-user limit on threads): the cases that need them
 * are skipped here. */
#include "c_checks.h"

int limit_threads(void) { return 0; }

void lift_thread_limit(void) {}

int limit_address_space(size_t headroom) {
    (void)headroom;
    return 0;
}

void lift_address_space_limit(void) {}
