/* Real limits on the test's own process: a process limit for a user it becomes, and an
 * address space limit. */
#define _GNU_SOURCE
#include <grp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "c_checks.h"

/* AddressSanitizer reserves terabytes of shadow memory and dies, rather than failing, when it
 * cannot map more: a limit tells nothing of the library there. */
#if defined(__SANITIZE_ADDRESS__)
static const int address_space_limits_work = 0;
#else
static const int address_space_limits_work = 1;
#endif

static struct rlimit threads_before;
static struct rlimit address_space_before;

int limit_threads(void) {
    const uid_t nobody = 65534;
    struct rlimit none;
    if (geteuid() != 0 || getrlimit(RLIMIT_NPROC, &threads_before) != 0) return 0;
    if (setgroups(0, NULL) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) return 0;
    /* Becoming another user made the process undumpable, which would keep LeakSanitizer's
     * check at exit from tracing its threads. */
    if (prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) return 0;
    none.rlim_cur = 1;
    none.rlim_max = threads_before.rlim_max;
    return setrlimit(RLIMIT_NPROC, &none) == 0;
}

void lift_thread_limit(void) { setrlimit(RLIMIT_NPROC, &threads_before); }

int limit_address_space(size_t headroom) {
    unsigned long pages = 0;
    struct rlimit limit;
    FILE* statm = fopen("/proc/self/statm", "r");
    int read;
    if (!address_space_limits_work || statm == NULL) {
        if (statm != NULL) fclose(statm);
        return 0;
    }
    read = fscanf(statm, "%lu", &pages);
    fclose(statm);
    if (read != 1 || getrlimit(RLIMIT_AS, &address_space_before) != 0) return 0;
    limit.rlim_cur = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + headroom;
    limit.rlim_max = address_space_before.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

void lift_address_space_limit(void) { setrlimit(RLIMIT_AS, &address_space_before); }
