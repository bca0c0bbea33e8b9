// A tracing collector that acts as some applications' collectors do, under a lock of its own
// that it holds while it writes, as TLS1_TEST_COLLECTOR_ACTION says:
//   exit         the first task's end calls std::exit(4)
//   fork         the first task's begin forks a child, which returns and goes on with its copy
//                of the task; the parent prints "child: exit N" ("child: hung" when it had not
//                ended within two minutes and was killed) before it goes on
//   fork-second  likewise at the second task's begin
//   pause        each task's begin takes 300 ms, well within the second an exit waits for it
//   stall        each task's begin takes 1.5 s, past that second
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "tracing_collector.h"

namespace {

std::mutex g_mutex;
bool g_acted = false;
int g_begun = 0;

bool actionIs(const char* action) {
    const char* const asked = std::getenv("TLS1_TEST_COLLECTOR_ACTION");
    return asked != nullptr && std::strcmp(asked, action) == 0;
}

std::string childEnd(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "child: hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) return "child: exit " + std::to_string(WEXITSTATUS(status));
    return "child: signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

extern "C" {

TLS1_TRACING_COLLECTOR_EXPORT int tls1_tracing_domain_created(const char*, void**) { return 1; }

TLS1_TRACING_COLLECTOR_EXPORT void tls1_tracing_task_begin(const char*, void*, const void*,
                                                           const void*, const char*, void*) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    ++g_begun;
    if (actionIs("pause")) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (actionIs("stall")) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const bool forkNow =
        (actionIs("fork") && g_begun == 1) || (actionIs("fork-second") && g_begun == 2);
    if (g_acted || !forkNow) return;
    g_acted = true;
    std::cout.flush();
    const pid_t child = fork();
    if (child == 0) return;
    std::cout << (child < 0 ? std::string("fork failed") : childEnd(child)) << std::endl;
}

TLS1_TRACING_COLLECTOR_EXPORT void tls1_tracing_task_end(const char*, void*) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (actionIs("exit")) std::exit(4);
}

}  // extern "C"
