#include <cstdlib>

#include "configuration_file.h"
#include "tls1/logging/component_logger.h"

namespace tobrisk_1 {
namespace log {

// Windows has no set-user-ID programs.
const char* configurationFileFromEnvironment() { return std::getenv(kConfigEnvironmentVariable); }

}  // namespace log
}  // namespace tobrisk_1
