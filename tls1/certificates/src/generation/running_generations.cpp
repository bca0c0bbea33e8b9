#include "generation/running_generations.h"

#include <condition_variable>
#include <mutex>

namespace tls1 {
namespace {

struct Running {
    std::mutex lock;
    std::condition_variable none;
    unsigned long count = 0;
};

// Made on the first launch, before the exit handler is registered, so it outlives the handler.
Running& running() {
    static Running instance;
    return instance;
}

// Whether this thread runs a counted generation.
thread_local bool g_threadRunsGeneration = false;

// A waiter waits for none but, on a generation's own thread, that one.
void endOne(Running& state) {
    if (--state.count <= 1) state.none.notify_all();
}

}  // namespace

void generationLaunched() {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    ++state.count;
}

void generationEnded() noexcept {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    endOne(state);
}

void generationStartsOnThisThread() noexcept { g_threadRunsGeneration = true; }

void generationEndsOnThisThread() noexcept {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    g_threadRunsGeneration = false;
    endOne(state);
}

void waitForRunningGenerations() noexcept {
    Running& state = running();
    const unsigned long own = g_threadRunsGeneration ? 1 : 0;
    std::unique_lock<std::mutex> hold(state.lock);
    state.none.wait(hold, [&state, own] { return state.count <= own; });
}

void holdCountForFork() noexcept { running().lock.lock(); }

void releaseCountInParent() noexcept { running().lock.unlock(); }

void restartCountInChild() noexcept {
    Running& state = running();
    state.count = g_threadRunsGeneration ? 1 : 0;
    state.lock.unlock();
}

}  // namespace tls1
