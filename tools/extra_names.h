// Names a certificate holds beyond the host's own (--also of generate, ensure and host): DNS
// names, IPv4 and IPv6 addresses, checked here for what a subjectAltName entry may hold, then
// handed to the library's builder as entries, never as OpenSSL configuration text.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tls1_internal/alt_name.h"

namespace tls1 {
namespace tool {

// Declares --also on a command, bound to VALUES.
void declareExtraNames(CLI::App& command, std::vector<std::string>& values);

// The words of VALUES, in their order: a value may hold several, separated by commas or white
// space (as the service passes its variables); an empty value holds none.
std::vector<std::string> listedValues(const std::vector<std::string>& values);

// The entries the --also values ask for, in their order. A value may list several names,
// separated by commas or white space (as the service passes TLS1_ALSO); an empty one lists
// none. Throws a usage ToolError naming the value and what is wrong with it.
std::vector<internal::AltName> extraNames(const std::vector<std::string>& values);

}  // namespace tool
}  // namespace tls1
