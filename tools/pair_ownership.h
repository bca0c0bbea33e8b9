// Whether generate and ensure may replace the certificate in place: only one that is self-signed
// by its own key, as tls1-cert makes them. A certificate a CA issued for the name is someone's
// real certificate, and one wrong NAME or DIR in a timer must not destroy it.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// Throws a usage ToolError naming the issuer unless the file holds nothing, no certificate at
// all (a broken pair is renewed), or a certificate signed by its own key. The file is told by
// its content, PEM or DER; one that cannot be read is thrown as UnusableFile, as nothing can be
// said of it. A directory in its place is left to the library, which cannot write over it.
void requireReplaceable(const std::string& certificateFile);

}  // namespace tool
}  // namespace tls1
