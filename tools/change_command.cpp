/*
 * Words the time limit failure once, so that both platforms' runChangeCommand report it alike.
 */
#include "change_command.h"

#include "durations.h"

namespace tls1 {
namespace tool {

std::string pastTimeLimit(std::chrono::seconds limit) {
    return "ran past its time limit of " + durationText(limit) + " and was ended";
}

}  // namespace tool
}  // namespace tls1
