/*
 * Holds the help's example command lines, with POSIX paths.
 */
#include "command_examples.h"

namespace tls1 {
namespace tool {

const char* const kGenerateExample =
    "tls1-cert generate web /etc/web/tls --also localhost --also ::1";
// Single quotes keep the command one argument.
const char* const kEnsureExample =
    "tls1-cert ensure web /etc/tls1 --on-change 'systemctl reload nginx'";

}  // namespace tool
}  // namespace tls1
