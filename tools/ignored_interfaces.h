// Interfaces whose addresses are no name of this host's (--ignore-interface of generate, ensure
// and host): a container bridge, a virtual machine's network. Their addresses neither make ensure
// renew a pair nor enter a certificate the tool makes.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tls1 {
namespace tool {

// Declares --ignore-interface on a command, bound to VALUES.
void declareIgnoredInterfaces(CLI::App& command, std::vector<std::string>& values);

// The addresses, as host discovery writes them ("172.17.0.1"), that only interfaces matching a
// pattern of VALUES hold: shell patterns on the interface's name ("docker0", "veth*"), several to
// a value when separated by commas or white space (as the service passes them). An address that
// another interface holds as well stays, and so does a loopback interface's. No pattern: none,
// without asking the system. Throws a usage ToolError on Windows when a pattern is given, and a
// ToolError (exit 1) when the interfaces cannot be listed.
std::vector<std::string> ignoredAddresses(const std::vector<std::string>& values);

}  // namespace tool
}  // namespace tls1
