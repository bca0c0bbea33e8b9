#include "common/library_lifetime.h"

#include <atomic>

namespace tls1 {
namespace {

// Constant-initialized and never destroyed, so it answers before the mark is made and after it
// is gone.
std::atomic<bool> g_objectsGoing{false};

}  // namespace

bool libraryObjectsStand() noexcept { return !g_objectsGoing.load(std::memory_order_acquire); }

LibraryObjectsMark::LibraryObjectsMark() noexcept {
    g_objectsGoing.store(false, std::memory_order_release);
}

LibraryObjectsMark::~LibraryObjectsMark() { g_objectsGoing.store(true, std::memory_order_release); }

}  // namespace tls1
