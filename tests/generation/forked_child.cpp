/*
 * Bounds a piece of test work by running it in a fork that the parent polls, and reads or narrows
 * the calling thread's CPU mask.
 */
#include "forked_child.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tls1 {
namespace test {

int exitStatusOfChild(const std::function<int()>& body, std::chrono::seconds limit) {
    // The child has only the thread that called fork; a lock another thread held at that moment
    // stays locked in it.
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 125;
        try {
            status = body();
        } catch (...) {
        }
        // _exit skips the atexit handlers and stdio buffers inherited from the parent. Only the
        // low eight bits arrive: 256 would read as 0.
        _exit(status);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends, and it reaps the child.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool runOnlyOn(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    // An empty list leaves an empty mask, which the kernel refuses, giving false.
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

}  // namespace test
}  // namespace tls1
