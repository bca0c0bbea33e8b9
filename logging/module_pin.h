// Keeping this library loaded.
#pragma once

namespace tobrisk_1 {
namespace log {

// Keeps this library loaded until the process ends. The default appender's code lives here,
// and log4cplus keeps the appender after the library that asked for it is unloaded.
void pinThisModule();

}  // namespace log
}  // namespace tobrisk_1
