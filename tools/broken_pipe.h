// Writes to a pipe or socket whose reader is gone: a server that hung up during the handshake,
// standard output piped into a program that ended.
#pragma once

namespace tls1 {
namespace tool {

// From here on such a write fails with EPIPE, which the tool reports with its reason and a
// status, instead of ending the tool by SIGPIPE with nothing said. Called once, first in main.
void reportBrokenPipes();

}  // namespace tool
}  // namespace tls1
