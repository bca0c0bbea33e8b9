// Windows: this build does not map the host's addresses to their adapters, so a pattern is
// refused rather than silently unmet.
#include "extra_names.h"
#include "ignored_interfaces.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

std::vector<std::string> ignoredAddresses(const std::vector<std::string>& values) {
    if (listedValues(values).empty()) return {};
    throw ToolError("--ignore-interface is not available on Windows", kUsageError);
}

}  // namespace tool
}  // namespace tls1
