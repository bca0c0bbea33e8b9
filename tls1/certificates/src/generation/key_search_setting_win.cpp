/*
 * Reads the key search setting from the environment, null when unset.
 */
#include <cstdlib>

#include "generation/key_search_limits.h"

namespace tls1 {

const char* keySearchesSetting() noexcept { return std::getenv("TLS1_KEY_SEARCHES"); }

}  // namespace tls1
