/* The key search gate: this program's RSA_generate_key_ex, which the library's calls reach ahead
 * of OpenSSL's (the program exports it). Until the gate is first closed it hands on to OpenSSL's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <openssl/rsa.h>

#include "c_checks.h"

typedef int (*generate_function)(RSA*, int, BIGNUM*, BN_GENCB*);

static pthread_mutex_t gate_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gate_opened = PTHREAD_COND_INITIALIZER;
static int gate_closed = 0;
/* Once the gate has been used every search fails, also one that reaches it late, after the gate
 * opened (a search thread slow to start under load): a real key would make the generation's
 * result depend on the scheduler. */
static int gate_used = 0;
static pthread_t opener;
static int opener_running = 0;
static unsigned opener_delay = 0; /* milliseconds; set before the opener starts */

int RSA_generate_key_ex(RSA* rsa, int bits, BIGNUM* exponent, BN_GENCB* callback) {
    int held;
    pthread_mutex_lock(&gate_lock);
    held = gate_closed || gate_used;
    while (gate_closed) pthread_cond_wait(&gate_opened, &gate_lock);
    pthread_mutex_unlock(&gate_lock);
    if (held) return 0;
    {
        /* dlsym hands out a function as an object pointer. */
        const generate_function openssl =
            (generate_function)(size_t)dlsym(RTLD_NEXT, "RSA_generate_key_ex");
        if (openssl == NULL) abort();
        return openssl(rsa, bits, exponent, callback);
    }
}

static void* open_later(void* unused) {
    struct timespec pause;
    (void)unused;
    pause.tv_sec = (time_t)(opener_delay / 1000);
    pause.tv_nsec = (long)(opener_delay % 1000) * 1000000L;
    while (nanosleep(&pause, &pause) != 0) {
    }
    pthread_mutex_lock(&gate_lock);
    gate_closed = 0;
    pthread_cond_broadcast(&gate_opened);
    pthread_mutex_unlock(&gate_lock);
    return NULL;
}

int close_key_search_gate(void) {
    if (opener_running) pthread_join(opener, NULL);
    opener_running = 0;
    pthread_mutex_lock(&gate_lock);
    gate_closed = 1;
    gate_used = 1;
    pthread_mutex_unlock(&gate_lock);
    return 1;
}

void open_key_search_gate_after(unsigned milliseconds) {
    opener_delay = milliseconds;
    if (pthread_create(&opener, NULL, open_later, NULL) != 0) abort();
    opener_running = 1;
}
