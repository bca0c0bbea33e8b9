#include "common/running_generations.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace tls1 {
namespace {

struct Running {
    std::mutex lock;
    std::condition_variable settled;
    // Generations launched and not ended, less those inside a call out of the library.
    unsigned long atWork = 0;
    // Generations inside a call out of the library.
    unsigned long callingOut = 0;
    // Set when the process's exit stops waiting: OpenSSL may be cleaned up from then on.
    bool released = false;
};

// Made on the first launch and never destroyed: threads blocked in a call out when the process
// exits, and generations abandoned then, still reach it while the process's objects go.
Running& running() {
    static std::aligned_storage_t<sizeof(Running), alignof(Running)> storage;
    static Running& instance = *::new (&storage) Running;
    return instance;
}

// This thread runs a counted generation; it is inside a call out; the generation is abandoned.
thread_local bool g_threadRunsGeneration = false;
thread_local bool g_callingOut = false;
thread_local bool g_abandoned = false;

bool ownAtWork() noexcept { return g_threadRunsGeneration && !g_callingOut; }

// A waiter watches both counts.
void leaveWork(Running& state) {
    --state.atWork;
    state.settled.notify_all();
}

}  // namespace

void generationLaunched() {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    ++state.atWork;
}

void generationEnded() noexcept {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    leaveWork(state);
}

void generationStartsOnThisThread() noexcept {
    g_threadRunsGeneration = true;
    g_callingOut = false;
    g_abandoned = false;
}

void generationEndsOnThisThread() noexcept {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    // An abandoned generation stopped counting when its call out began.
    if (ownAtWork()) leaveWork(state);
    g_threadRunsGeneration = false;
}

bool generationAbandoned() noexcept { return g_abandoned; }

CallOut::CallOut() noexcept {
    if (g_abandoned) {
        m_skipped = true;
        return;
    }
    if (!g_threadRunsGeneration || g_callingOut) return;  // not a generation's, or nested
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    g_callingOut = true;
    m_marked = true;
    m_afterExit = state.released;
    ++state.callingOut;
    leaveWork(state);
}

CallOut::~CallOut() {
    if (!m_marked) return;
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    g_callingOut = false;
    --state.callingOut;
    state.settled.notify_all();
    if (state.released && !m_afterExit) {
        g_abandoned = true;  // the exit went on without this generation
        g_threadRunsGeneration = false;
        return;
    }
    ++state.atWork;
}

void waitForRunningGenerations() noexcept {
    Running& state = running();
    std::unique_lock<std::mutex> hold(state.lock);
    // The exiting thread's own generation, at work or calling out, goes on no further.
    const unsigned long ownWorking = ownAtWork() ? 1 : 0;
    const unsigned long ownCalling = g_callingOut ? 1 : 0;
    for (;;) {
        state.settled.wait(hold, [&state, ownWorking] { return state.atWork <= ownWorking; });
        if (state.callingOut <= ownCalling) break;
        // Only calls out remain, which may wait for a lock this thread holds: each such spell
        // is waited for a bounded time, after which those calls are left behind.
        const bool moved = state.settled.wait_for(hold, kCallOutGrace, [&] {
            return state.atWork > ownWorking || state.callingOut <= ownCalling;
        });
        if (!moved) break;
    }
    state.released = true;
}

void makeGenerationCount() { running(); }

void holdCountForFork() noexcept { running().lock.lock(); }

void releaseCountInParent() noexcept { running().lock.unlock(); }

void restartCountInChild() noexcept {
    Running& state = running();
    state.atWork = ownAtWork() ? 1 : 0;
    state.callingOut = g_callingOut ? 1 : 0;
    state.lock.unlock();
}

}  // namespace tls1
