/* Preloaded ahead of nss_wrapper: lets one name lookup run at a time. nss_wrapper re-reads its
 * hosts file without a lock, so lookups from several threads at once sometimes find it empty and
 * answer with the numeric address; the system's own resolver needs no such help. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

static pthread_mutex_t lookups = PTHREAD_MUTEX_INITIALIZER;

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
typedef int (*getnameinfo_fn)(const struct sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t,
                              int);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** answer) {
    const getaddrinfo_fn next = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    if (next == NULL) return EAI_SYSTEM;
    pthread_mutex_lock(&lookups);
    const int result = next(node, service, hints, answer);
    pthread_mutex_unlock(&lookups);
    return result;
}

int getnameinfo(const struct sockaddr* address, socklen_t length, char* host, socklen_t hostLength,
                char* service, socklen_t serviceLength, int flags) {
    const getnameinfo_fn next = (getnameinfo_fn)dlsym(RTLD_NEXT, "getnameinfo");
    if (next == NULL) return EAI_SYSTEM;
    pthread_mutex_lock(&lookups);
    const int result = next(address, length, host, hostLength, service, serviceLength, flags);
    pthread_mutex_unlock(&lookups);
    return result;
}
