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

}  // namespace

void generationLaunched() {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    ++state.count;
}

void generationEnded() noexcept {
    Running& state = running();
    const std::lock_guard<std::mutex> hold(state.lock);
    if (--state.count == 0) state.none.notify_all();
}

void waitForRunningGenerations() noexcept {
    Running& state = running();
    std::unique_lock<std::mutex> hold(state.lock);
    state.none.wait(hold, [&state] { return state.count == 0; });
}

}  // namespace tls1
