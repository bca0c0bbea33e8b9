// A process that leaves while a generation is under way, or after OpenSSL is gone, the ways a
// program may end:
//
//   tls1_exit_helper static DIRECTORY         the future in static storage, made before main (so
//                                             destroyed after every exit handler registered
//                                             later); main returns while it runs
//   tls1_exit_helper exit DIRECTORY           the future on main's stack; std::exit while it is
//                                             held
//   tls1_exit_helper error-exit DIRECTORY     an appender on "tls" that calls std::exit(3) on an
//                                             ERROR line, on the generation's own thread; the
//                                             generation goes into a missing directory
//   tls1_exit_helper among LOGGER DIRECTORY   an appender on LOGGER ("tls" or "root") that
//                                             calls std::exit(3) on the first ERROR line, on a
//                                             generation's thread: three generations go into a
//                                             missing directory while "host" is generated
//                                             into the directory
//   tls1_exit_helper caller DIRECTORY         likewise on "tls", but the appender ends the
//                                             process on main's thread, for the line of a
//                                             failed lookup, while one failing generation and
//                                             "host" run
//   tls1_exit_helper collector DIRECTORY      "a", "b" and "c" generated at once with a tracing
//                                             collector that calls std::exit(4) on the first
//                                             task's end, holding its own lock
//   tls1_exit_helper callout-within-grace DIRECTORY  a tracing collector whose task begin
//                                             takes 300 ms; std::exit while the generation of
//                                             "host" is in it
//   tls1_exit_helper after-cleanup DIRECTORY  one generation in main, then one more from an exit
//                                             handler that runs after OpenSSL's cleanup; prints
//                                             "late: empty" or "late: pair"
//   tls1_exit_helper launch DIRECTORY         one generation under a limit of one process or
//                                             thread for the user (which binds all but root),
//                                             set once the libraries are loaded and lifted
//                                             before the end; leaves through
//                                             std::exit with 0 when generate threw
//                                             std::system_error, 1 when it returned, 2 otherwise,
//                                             3 when the limit could not be set
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include "tls1/certificate.h"

namespace {

using Pending = std::future<std::unique_ptr<tls1::ICertificate>>;

Pending g_pending;
std::string g_directory;

// Ends the process from inside the logging call, as some applications' appenders do; on one
// thread only when given its id.
class ExitOnError : public log4cplus::Appender {
  public:
    explicit ExitOnError(std::thread::id only = std::thread::id()) : m_only(only) {}
    ~ExitOnError() override { destructorImpl(); }
    void close() override { closed = true; }

  protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        if (event.getLogLevel() < log4cplus::ERROR_LOG_LEVEL) return;
        if (m_only == std::thread::id() || m_only == std::this_thread::get_id()) std::exit(3);
    }

  private:
    const std::thread::id m_only;
};

void addExitingAppender(const log4cplus::Logger& logger, std::thread::id only = {}) {
    // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
    log4cplus::Logger(logger).addAppender(log4cplus::SharedAppenderPtr(new ExitOnError(only)));
}

// Every generation's result awaited; prints "returned" when all came back.
void awaitAll(std::vector<Pending>& pending) {
    for (Pending& each : pending) each.get();
    std::cout << "returned" << std::endl;
}

void generateLate() {
    const auto certificate = tls1::ICertificate::generate("late", g_directory).get();
    std::cout << (certificate ? "late: pair" : "late: empty") << std::endl;
}

// Leaves through std::exit with the outcome, the limit lifted again (LeakSanitizer's check at
// exit needs a thread of its own).
[[noreturn]] void leave(int outcome, const rlimit& before) {
    setrlimit(RLIMIT_NPROC, &before);
    std::exit(outcome);
}

[[noreturn]] void launch() {
    rlimit before{};
    if (getrlimit(RLIMIT_NPROC, &before) != 0) std::exit(3);
    const rlimit one{1, before.rlim_max};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) std::exit(3);
    try {
        auto pending = tls1::ICertificate::generate("host", g_directory);
        pending.get();
        leave(1, before);
    } catch (const std::system_error&) {
        leave(0, before);
    } catch (...) {
        leave(2, before);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string(argv[1]) == "among")) {
        std::cerr << "usage: tls1_exit_helper static|exit|error-exit|caller|collector|"
                     "callout-within-grace|after-cleanup|launch DIRECTORY\n"
                     "       tls1_exit_helper among tls|root DIRECTORY\n";
        return 2;
    }
    const std::string mode = argv[1];
    g_directory = argv[2];
    if (mode == "static") {
        g_pending = tls1::ICertificate::generate("host", g_directory);
        // Long enough for the task to be well into its key generation, not so long that it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 0;
    }
    if (mode == "exit") {
        const Pending pending = tls1::ICertificate::generate("host", g_directory);
        std::exit(0);
    }
    if (mode == "error-exit") {
        addExitingAppender(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")));
        tls1::ICertificate::generate("host", g_directory + "/missing").get();
        std::cout << "returned" << std::endl;
        return 0;
    }
    if (mode == "among" && argc == 4) {
        const std::string logger = argv[2];
        g_directory = argv[3];
        addExitingAppender(logger == "root"
                               ? log4cplus::Logger::getRoot()
                               : log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")));
        std::vector<Pending> pending;
        for (const char* name : {"a", "b", "c"}) {
            pending.push_back(tls1::ICertificate::generate(name, g_directory + "/missing"));
        }
        pending.push_back(tls1::ICertificate::generate("host", g_directory));
        awaitAll(pending);
        return 0;
    }
    if (mode == "caller") {
        addExitingAppender(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")),
                           std::this_thread::get_id());
        std::vector<Pending> pending;
        pending.push_back(tls1::ICertificate::generate("a", g_directory + "/missing"));
        pending.push_back(tls1::ICertificate::generate("host", g_directory));
        tls1::ICertificate::lookup(g_directory + "/none.crt", g_directory + "/none.key");
        awaitAll(pending);
        return 0;
    }
    if (mode == "collector") {
        setenv("TLS1_TRACING_COLLECTOR", TLS1_ACTING_COLLECTOR, 1);
        setenv("TLS1_TEST_COLLECTOR_ACTION", "exit", 1);
        std::vector<Pending> pending;
        for (const char* name : {"a", "b", "c"}) {
            pending.push_back(tls1::ICertificate::generate(name, g_directory));
        }
        awaitAll(pending);
        return 0;
    }
    if (mode == "callout-within-grace") {
        setenv("TLS1_TRACING_COLLECTOR", TLS1_ACTING_COLLECTOR, 1);
        setenv("TLS1_TEST_COLLECTOR_ACTION", "pause", 1);
        const Pending pending = tls1::ICertificate::generate("host", g_directory);
        std::exit(0);
    }
    if (mode == "after-cleanup") {
        // Registered before the first generation, so it runs after OpenSSL's cleanup handler.
        std::atexit(generateLate);
        if (!tls1::ICertificate::generate("host", g_directory).get()) return 1;
        return 0;
    }
    if (mode == "launch") launch();
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
