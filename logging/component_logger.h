// Set-up of a component's log4cplus logger: where its lines go, their layout, its threshold.
#pragma once

#include <log4cplus/tstring.h>

#if defined(_WIN32)
#if defined(TOBRISK_LOG_BUILDING)
#define TOBRISK_LOG_API __declspec(dllexport)
#else
#define TOBRISK_LOG_API __declspec(dllimport)
#endif
#else
#define TOBRISK_LOG_API __attribute__((visibility("default")))
#endif

namespace tobrisk_1 {
namespace log {

// Name of the environment variable that may name a log4cplus properties file. When it is set and
// nothing is configured yet, the first call configures log4cplus from that file (once per
// process); the stderr default is added only if the file gives the component no appender.
constexpr const char* kConfigEnvironmentVariable = "TOBRISK_LOG_CONFIG";

// Name of the appender this component adds when nobody else has configured log4cplus.
constexpr const char* kDefaultAppenderName = "tobrisk-default";

// Makes the logger `component` ready to write. Safe to call again and from several threads:
// a second call adds nothing. When the application has configured log4cplus itself (the root
// logger or this logger already has an appender), its configuration is left alone; otherwise the
// properties file named by TOBRISK_LOG_CONFIG is applied, and when that gives the logger no
// appender either, lines go to stderr as "time LEVEL logger - message". Never throws.
TOBRISK_LOG_API void configureComponentLogger(const log4cplus::tstring& component);

}  // namespace log
}  // namespace tobrisk_1
