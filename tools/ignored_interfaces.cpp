/*
 * Declares the option on a command; parsing fills the caller's vector, which must therefore
 * outlive it. Each use takes one value, leaving the argument after it alone, and repeated uses add
 * up.
 */
#include "ignored_interfaces.h"

namespace tls1 {
namespace tool {

void declareIgnoredInterfaces(CLI::App& command, std::vector<std::string>& values) {
    command
        .add_option("--ignore-interface", values,
                    "Leave the addresses of interfaces whose name matches PATTERN (a shell "
                    "pattern: docker0, veth*, virbr*) out of this host's names, unless another "
                    "interface holds them too; repeat it for more. ensure neither wants them nor "
                    "renews for them")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

}  // namespace tool
}  // namespace tls1
