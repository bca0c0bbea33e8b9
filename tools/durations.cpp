/*
 * Turns command-line spans into seconds and back, with both directions using one table of units,
 * ordered from largest to smallest. Parsing bounds the count before multiplying, so the arithmetic
 * stays within 64 bits. Formatting takes the first unit that divides the span evenly.
 */
#include "durations.h"

#include <cstdint>
#include <limits>

#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

struct Unit {
    char suffix;
    std::int64_t seconds;
};
constexpr Unit kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};

// Longer than any certificate lasts, and far from overflowing a time point on any clock.
constexpr std::int64_t kLongestSeconds = 1000LL * 366 * 86400;

}  // namespace

std::chrono::seconds parseDuration(const std::string& text, const std::string& option) {
    const auto refuse = [&](const std::string& why) {
        return ToolError(option + " " + quoted(text) + " " + why +
                             "; give a whole number of seconds, or one with a unit: 30d, 12h, "
                             "90m, 45s",
                         kUsageError);
    };
    std::size_t digits = 0;
    std::int64_t count = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        count = count * 10 + (text[digits] - '0');
        // Tested at each digit, so a long run of digits is refused before count * 10 can overflow.
        if (count > kLongestSeconds) throw refuse("is too long");
        ++digits;
    }
    if (digits == 0) throw refuse("is not a span of time");
    std::int64_t unit = 1;
    if (digits < text.size()) {
        if (digits + 1 != text.size()) throw refuse("is not a span of time");
        unit = 0;
        for (const Unit& known : kUnits) {
            if (text[digits] == known.suffix) unit = known.seconds;
        }
        if (unit == 0) throw refuse("has an unknown unit");
    }
    // Dividing the limit avoids an overflowing product: for d it gives 366000, so 366000d passes
    // and 366001d is refused.
    if (count > kLongestSeconds / unit) throw refuse("is too long");
    return std::chrono::seconds(count * unit);
}

std::string durationText(std::chrono::seconds span) {
    const std::int64_t seconds = span.count();
    for (const Unit& unit : kUnits) {
        // Zero is divisible by every unit, so it is kept out here and ends as 0s; 5400 fails d and
        // h and gives 90m.
        if (seconds != 0 && seconds % unit.seconds == 0) {
            return std::to_string(seconds / unit.seconds) + unit.suffix;
        }
    }
    return std::to_string(seconds) + "s";
}

}  // namespace tool
}  // namespace tls1
