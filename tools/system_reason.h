// Windows: the system's text for an error code, as messages end.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// "Access is denied", without the trailing period and line end; "error N" when there is none.
std::string systemReason(unsigned long code);

}  // namespace tool
}  // namespace tls1
