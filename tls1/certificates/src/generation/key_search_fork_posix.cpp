#include <pthread.h>

#include "generation/key_search_slot.h"

namespace tls1 {

void forgetKeySearchesInForkedChildren() noexcept {
    // A failure (no memory for the handler) leaves a child with the parent's count: it then
    // runs one search per generation, which is slower but whole.
    pthread_atfork(nullptr, nullptr, resetKeySearchCount);
}

}  // namespace tls1
