#include "generation/key_search_slot.h"

namespace tls1 {

// Windows has no fork: a new process starts with a count of its own.
void forgetKeySearchesInForkedChildren() noexcept {}

}  // namespace tls1
