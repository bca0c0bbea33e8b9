#include "broken_pipe.h"

namespace tls1 {
namespace tool {

// Windows has no SIGPIPE: a write to a closed pipe fails with an error already.
void reportBrokenPipes() {}

}  // namespace tool
}  // namespace tls1
