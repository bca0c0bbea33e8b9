#include <pthread.h>

#include <mutex>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/appenderattachable.h>
#include <log4cplus/config.hxx>

#include "thread_pool_fork.h"

namespace log4cplus {
// Exported by log4cplus 2.0 but not declared in its headers: destroys the thread pool, after its
// workers have run what was queued. The pool's pointer stays empty afterwards.
LOG4CPLUS_EXPORT void shutdownThreadPool();
}  // namespace log4cplus

namespace tobrisk_1 {
namespace log {
namespace {

// log4cplus keeps the asynchronous flag protected: a pointer to it named through a derived
// class is the one way to read it.
struct AsyncFlag : log4cplus::Appender {
    static bool of(const log4cplus::Appender& appender) { return appender.*(&AsyncFlag::async); }
};

// True when the appender, or one that it passes lines on to, appends through the pool.
bool appendsThroughPool(const log4cplus::SharedAppenderPtr& appender) {
    if (!appender) return false;
    if (AsyncFlag::of(*appender)) return true;
    auto* const attachable = dynamic_cast<log4cplus::spi::AppenderAttachable*>(appender.get());
    if (attachable == nullptr) return false;
    for (const auto& inner : attachable->getAllAppenders()) {
        if (appendsThroughPool(inner)) return true;
    }
    return false;
}

bool anyAppenderUsesPool() {
    log4cplus::LoggerList loggers = log4cplus::Logger::getCurrentLoggers();
    loggers.push_back(log4cplus::Logger::getRoot());
    for (log4cplus::Logger& logger : loggers) {
        for (const auto& appender : logger.getAllAppenders()) {
            if (appendsThroughPool(appender)) return true;
        }
    }
    return false;
}

// Guards the pool's size and its shut-down, and whether it was shut down: log4cplus resizes an
// empty pointer once its pool is gone. Held across each fork, so no child starts with it taken.
std::mutex g_poolLock;
bool g_poolShutDown = false;

// Runs in the forking thread just before fork(). A pool that asynchronous appenders use is
// kept: without it their next line would reach an empty pointer in log4cplus.
void beforeFork() noexcept {
    g_poolLock.lock();
    try {
        if (!g_poolShutDown && !anyAppenderUsesPool()) {
            log4cplus::shutdownThreadPool();
            g_poolShutDown = true;
        }
    } catch (...) {
        // The fork goes on; the pool stays, and so does the child's wait for it at exit.
    }
}

// In the parent and in the child: the forking thread, the only one in the child, took it.
void afterFork() noexcept { g_poolLock.unlock(); }

}  // namespace

void registerThreadPoolForkHandler() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(beforeFork, afterFork, afterFork); });
}

void keepIdlePoolSmall() {
    const std::lock_guard<std::mutex> hold(g_poolLock);
    if (!g_poolShutDown && !anyAppenderUsesPool()) log4cplus::setThreadPoolSize(1);
}

}  // namespace log
}  // namespace tobrisk_1
