// The subjectAltName configuration text of a generated certificate.
#pragma once

#include <string>

#include "system_info.h"

namespace tls1 {

// "DNS:<host name>" followed by ",IP:<address>" for each address, in list order.
std::string subjectAltNames(const SystemInfo& host);

}  // namespace tls1
