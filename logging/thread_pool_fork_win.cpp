#include "thread_pool_fork.h"

namespace tobrisk_1 {
namespace log {

// Windows has no fork.
void registerThreadPoolForkHandler() {}

// log4cplus is built without its pool there.
void keepIdlePoolSmall() {}

}  // namespace log
}  // namespace tobrisk_1
