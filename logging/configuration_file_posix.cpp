/*
 * Looks up the log properties file's name in the process environment.
 */
#include <cstdlib>

#include "configuration_file.h"
#include "tls1/logging/component_logger.h"

namespace tobrisk_1 {
namespace log {

// secure_getenv returns null under secure execution; the text stays the environment's, so never
// free it.
const char* configurationFileFromEnvironment() { return secure_getenv(kConfigEnvironmentVariable); }

}  // namespace log
}  // namespace tobrisk_1
