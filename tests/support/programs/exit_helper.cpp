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

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include "tls1/certificate.h"

namespace {

using Pending = std::future<std::unique_ptr<tls1::ICertificate>>;

Pending g_pending;
std::string g_directory;

// Ends the process from inside the logging call, as some applications' appenders do.
class ExitOnError : public log4cplus::Appender {
  public:
    ~ExitOnError() override { destructorImpl(); }
    void close() override { closed = true; }

  protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        if (event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL) std::exit(3);
    }
};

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
    if (argc != 3) {
        std::cerr << "usage: tls1_exit_helper static|exit|error-exit|after-cleanup|launch "
                     "DIRECTORY\n";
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
        // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
        log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls"))
            .addAppender(log4cplus::SharedAppenderPtr(new ExitOnError));
        tls1::ICertificate::generate("host", g_directory + "/missing").get();
        std::cout << "returned" << std::endl;
        return 0;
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
