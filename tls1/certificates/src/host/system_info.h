// This host's identity as the socket name services see it.
#pragma once

#include <list>
#include <string>

namespace tls1 {

struct SystemInfo {
    std::string hostName;  // reverse lookup of 127.0.0.1; empty after a failure
    // "127.0.0.1", then the host name's IPv4 addresses. A std::list on purpose: it is the type
    // the host's identity has always been handed over in.
    std::list<std::string> addresses;
};

// Finds the host name and IPv4 addresses. Failures of the socket layer or of a lookup are logged
// to "tls" and give an empty SystemInfo; only other exceptions (allocation) leave it.
SystemInfo getSystemInfo();

}  // namespace tls1
