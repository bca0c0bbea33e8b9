/*
 * Words the one timeout message that the POSIX and Windows lock constructors both throw when the
 * wait runs out.
 */
#include "directory_lock.h"

#include "durations.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

std::string lockTimeoutText(const std::string& directory, std::chrono::seconds wait) {
    return "another ensure in " + quoted(directory) + " still holds its lock after " +
           durationText(wait) + "; nothing was changed";
}

}  // namespace tool
}  // namespace tls1
