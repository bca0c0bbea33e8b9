#include "command_examples.h"

namespace tls1 {
namespace tool {

// The change command runs through cmd.exe, which takes only double quotes.
const char* const kGenerateExample =
    "tls1-cert generate web C:\\ProgramData\\tls1 --also localhost --also ::1";
const char* const kEnsureExample =
    "tls1-cert ensure web C:\\ProgramData\\tls1 --on-change \"net stop web && net start web\"";

}  // namespace tool
}  // namespace tls1
