// The password that protects an exported key. Never taken from the command line, where other
// users see it in the process list and the shell keeps it in its history.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// The first line of the password file (a CRLF line end taken as the line end), read to the
// tool's bound; or, with no file given, typed twice on the terminal without echo. An empty
// password, two typings that differ, and neither a file nor a terminal are refused with a
// usage ToolError saying which.
std::string exportPassword(const std::string& passwordFile);

}  // namespace tool
}  // namespace tls1
