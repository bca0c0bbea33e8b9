/*
 * Keeps one process-wide count of running key searches, which a slot raises when taken and lowers
 * at most once, on release, yield or destruction. A generation's own search is counted
 * unconditionally, so the count can pass the CPUs; further searches then give slots back through
 * yieldIfOver. The count orders no other data, so relaxed atomics are enough.
 */
#include "generation/key_search_slot.h"

#include <atomic>

namespace tls1 {
namespace {

// The key searches of this process, across all generations.
std::atomic<unsigned> g_runningSearches{0};

void watchForks() noexcept {
    // The static's initialiser runs once even when threads race here, so the fork handling is set
    // up once.
    static const bool watching = [] {
        forgetKeySearchesInForkedChildren();
        return true;
    }();
    (void)watching;
}

}  // namespace

void resetKeySearchCount() noexcept { g_runningSearches.store(0, std::memory_order_relaxed); }

KeySearchSlot::KeySearchSlot() : m_taken(true) {
    watchForks();
    g_runningSearches.fetch_add(1, std::memory_order_relaxed);
}

KeySearchSlot::KeySearchSlot(unsigned cpus) : m_taken(false) {
    watchForks();
    unsigned running = g_runningSearches.load(std::memory_order_relaxed);
    // A failed exchange reloads `running`, so the limit is checked again: with 4 CPUs and 3
    // running, only one of two racing takers gets the slot.
    while (running < cpus) {
        if (g_runningSearches.compare_exchange_weak(running, running + 1,
                                                    std::memory_order_relaxed)) {
            m_taken = true;
            return;
        }
    }
}

KeySearchSlot::~KeySearchSlot() { release(); }

void KeySearchSlot::release() noexcept {
    if (!m_taken) return;
    m_taken = false;
    // Never below zero: a thread that forked while it held a slot finds the child's count
    // already cleared.
    unsigned running = g_runningSearches.load(std::memory_order_relaxed);
    while (running > 0 && !g_runningSearches.compare_exchange_weak(running, running - 1,
                                                                   std::memory_order_relaxed)) {
    }
}

bool KeySearchSlot::yieldIfOver(unsigned cpus) noexcept {
    if (!m_taken) return false;
    unsigned running = g_runningSearches.load(std::memory_order_relaxed);
    // With 6 running on 4 CPUs, two callers bring the count to 4 and a third keeps its slot.
    while (running > cpus) {
        if (g_runningSearches.compare_exchange_weak(running, running - 1,
                                                    std::memory_order_relaxed)) {
            m_taken = false;
            return true;
        }
    }
    return false;
}

unsigned KeySearchSlot::running() noexcept {
    return g_runningSearches.load(std::memory_order_relaxed);
}

}  // namespace tls1
