// Spans of time given on the command line: "30d", "12h", "90m", "45s" or plain seconds.
#pragma once

#include <chrono>
#include <string>

namespace tls1 {
namespace tool {

// The span in seconds. Throws a usage ToolError naming the option for anything else: no digits,
// an unknown unit, a sign, a fraction, or a span too long to count.
std::chrono::seconds parseDuration(const std::string& text, const std::string& option);

// "30d", "12h", "90m" or "45s", whichever unit divides the span; as parseDuration reads it.
std::string durationText(std::chrono::seconds span);

}  // namespace tool
}  // namespace tls1
