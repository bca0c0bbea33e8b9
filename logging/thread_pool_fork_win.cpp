#include "thread_pool_fork.h"

namespace tobrisk_1 {
namespace log {

// Windows has no fork.
void registerThreadPoolForkHandler() {}

}  // namespace log
}  // namespace tobrisk_1
