// The name-service calls as the code under test makes them, passed on to the next resolver in the
// process (nss_wrapper's, under the tests), with failures a hosts file cannot give: of the
// resolver, of the machine's name and of its list of interfaces.
#pragma once

#include <vector>

namespace tls1 {
namespace test {

// While set, reverse lookups fail as a broken resolver would (EAI_FAIL). Forward lookups of a name
// in the reserved domain "invalid" always fail, as a name no server knows (EAI_NONAME).
void setReverseLookupFailing(bool failing);

// While set, gethostname() fails (ENAMETOOLONG) or getifaddrs() fails (ENOMEM).
void setHostNameFailing(bool failing);
void setInterfacesFailing(bool failing);

// The socket start-up count seen at each call above since the last call, then forgotten.
std::vector<int> takeStartupCountsSeen();

}  // namespace test
}  // namespace tls1
