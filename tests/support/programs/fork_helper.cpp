// A process that forks a child which runs on without exec, as a pre-forking server or a daemon
// does, and reports how the child ended:
//
//   tls1_fork_helper loaded DIRECTORY            the library is only loaded; the child exits
//   tls1_fork_helper generating DIRECTORY        forked 150 ms into a generation of "host" in
//                                                the directory; the child exits
//   tls1_fork_helper generating-child DIRECTORY  likewise, and the child generates "child" in the
//                                                directory before it exits
//   tls1_fork_helper collector DIRECTORY         a tracing collector forks when a generation into
//                                                a missing directory begins; the child goes on
//                                                with it, and its thread's end ends the child
//   tls1_fork_helper collector-beside DIRECTORY  likewise while the generation of "host" in the
//                                                directory is at work; prints "parent: pair" or
//                                                "parent: empty" for each, that one last
//   tls1_fork_helper searching DIRECTORY         forked while the generation of "host" races
//                                                its key searches, the child generates "child";
//                                                prints "parent: N further searches" and
//                                                "child: N further searches", the most threads
//                                                named tls1-keysearch seen at once in each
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

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <boost/filesystem.hpp>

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

// The most further key searches of this process seen at once while it watches.
class SearchWatch {
  public:
    SearchWatch() : m_thread([this] { watch(); }) {}
    ~SearchWatch() { stop(); }
    SearchWatch(const SearchWatch&) = delete;
    SearchWatch& operator=(const SearchWatch&) = delete;

    int stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_most;
    }

  private:
    void watch() {
        while (!m_stop) {
            int now = 0;
            for (const auto& task : boost::filesystem::directory_iterator("/proc/self/task")) {
                std::ifstream comm((task.path() / "comm").string());
                std::string name;
                std::getline(comm, name);
                if (name.rfind("tls1-keysearch", 0) == 0) ++now;
            }
            if (now > m_most) m_most = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> m_stop{false};
    int m_most = 0;
    std::thread m_thread;
};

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
        std::cerr << "usage: tls1_fork_helper "
                     "loaded|generating|generating-child|collector|collector-beside|searching|"
                     "async "
                     "DIRECTORY\n";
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
    if (mode == "collector" || mode == "collector-beside") {
        setenv("TLS1_TRACING_COLLECTOR", TLS1_ACTING_COLLECTOR, 1);
        std::future<std::unique_ptr<tls1::ICertificate>> atWork;
        if (mode == "collector-beside") {
            // Its task begins first and it is well into its key search when the other's begins.
            setenv("TLS1_TEST_COLLECTOR_ACTION", "fork-second", 1);
            atWork = tls1::ICertificate::generate("host", directory);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        } else {
            setenv("TLS1_TEST_COLLECTOR_ACTION", "fork", 1);
        }
        const auto certificate = tls1::ICertificate::generate("host", directory + "/missing").get();
        std::cout << (certificate ? "parent: pair" : "parent: empty") << std::endl;
        if (atWork.valid())
            std::cout << (atWork.get() ? "parent: pair" : "parent: empty") << std::endl;
        return 0;
    }
    if (mode == "searching") {
        SearchWatch parentWatch;
        auto pending = tls1::ICertificate::generate("host", directory);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const int parentSearches = parentWatch.stop();
        forkAndReport([&directory] {
            SearchWatch childWatch;
            const auto own = tls1::ICertificate::generate("child", directory).get();
            const int childSearches = childWatch.stop();
            std::cout << (own ? "child: pair, " : "child: empty, ") << childSearches
                      << " further searches" << std::endl;
        });
        std::cout << (pending.get() ? "parent: pair, " : "parent: empty, ") << parentSearches
                  << " further searches" << std::endl;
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
