// A process that forks a child which runs on without exec, as a pre-forking server or a daemon
// does, and reports how the child ended:
//
//   tls1_fork_helper loaded DIRECTORY            the library is only loaded; the child exits
//   tls1_fork_helper generating DIRECTORY        forked 150 ms into a generation of "host" in
//                                                the directory; the child exits
//   tls1_fork_helper generating-child DIRECTORY  likewise, and the child generates "child" in the
//                                                directory before it exits
//   tls1_fork_helper async DIRECTORY             an asynchronous appender on "tls" writes
//                                                DIRECTORY/async.log; a failed generation logs
//                                                before the fork and one after it; the child
//                                                leaves through _exit
//
// Prints "child: exit N" (or "child: signal N", or "child: hung" when it had not ended within
// two minutes and was killed), then, where the parent generated, "parent: pair" or
// "parent: empty". The child prints "child: pair" or "child: empty" for its own generation.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>

#include "tls1/certificate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits a bounded time for the child, then kills it.
std::string childEnd(pid_t child) {
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "child: hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) return "child: exit " + std::to_string(WEXITSTATUS(status));
    return "child: signal " + std::to_string(WTERMSIG(status));
}

// Forks; the child runs `inChild` and leaves through exit() (or whatever `inChild` does).
template <typename Child>
void forkAndReport(Child inChild) {
    std::cout.flush();
    const pid_t child = fork();
    if (child < 0) {
        std::cout << "fork failed" << std::endl;
        std::exit(1);
    }
    if (child == 0) {
        inChild();
        std::exit(0);
    }
    std::cout << childEnd(child) << std::endl;
}

void configureAsyncAppender(const std::string& directory) {
    std::istringstream properties(
        "log4cplus.logger.tls=ERROR, async\n"
        "log4cplus.appender.async=log4cplus::FileAppender\n"
        "log4cplus.appender.async.File=" +
        directory +
        "/async.log\n"
        "log4cplus.appender.async.AsyncAppend=true\n"
        "log4cplus.appender.async.layout=log4cplus::PatternLayout\n"
        "log4cplus.appender.async.layout.ConversionPattern=%m%n\n");
    log4cplus::PropertyConfigurator configurator(properties);
    configurator.configure();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tls1_fork_helper loaded|generating|generating-child|async DIRECTORY\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::string directory = argv[2];
    if (mode == "loaded") {
        forkAndReport([] {});
        return 0;
    }
    if (mode == "generating" || mode == "generating-child") {
        auto pending = tls1::ICertificate::generate("host", directory);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        forkAndReport([&mode, &directory] {
            if (mode != "generating-child") return;
            const auto own = tls1::ICertificate::generate("child", directory).get();
            std::cout << (own ? "child: pair" : "child: empty") << std::endl;
        });
        std::cout << (pending.get() ? "parent: pair" : "parent: empty") << std::endl;
        return 0;
    }
    if (mode == "async") {
        // log4cplus 2.0 asks this of a program with asynchronous appenders: without it, a line
        // still queued when main returns may be written while the process tears log4cplus down.
        const log4cplus::Initializer initializer;
        configureAsyncAppender(directory);
        const std::string missing = directory + "/missing";
        tls1::ICertificate::generate("before", missing).get();
        forkAndReport([] { _exit(0); });
        tls1::ICertificate::generate("after", missing).get();
        return 0;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
