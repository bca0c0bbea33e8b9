/*
 * Words the timeout error for both the POSIX and the Windows lock, which differ only in the holder
 * they name.
 */
#include "directory_lock.h"

#include "durations.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

std::string lockTimeoutText(const std::string& directory, std::chrono::seconds wait,
                            const std::string& holder) {
    return "ensure's lock in " + quoted(directory) + " is still held after " + durationText(wait) +
           " by " + holder + "; nothing was changed";
}

}  // namespace tool
}  // namespace tls1
