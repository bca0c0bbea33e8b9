// Where the component's properties file is named.
#pragma once

namespace tobrisk_1 {
namespace log {

// The properties file named by TOBRISK_LOG_CONFIG, or null. Not taken from the environment of a
// set-user-ID or set-group-ID program, whose caller must not choose what it writes where.
const char* configurationFileFromEnvironment();

}  // namespace log
}  // namespace tobrisk_1
