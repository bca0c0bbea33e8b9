// Who holds a lock that a run waited for in vain, so that the message names it: an administrator
// can then see whether it is a stuck run, a backup, or someone else's process.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// "process 1234 (flock tls/.tls1-cert.lock sleep 60)" for the process the system lists as holding
// the flock() lock of the open file; "another process" when the system does not tell.
std::string lockHolder(int descriptor);

}  // namespace tool
}  // namespace tls1
