/*
 * Judges the key path by its mode bits, using lstat so that a link is not followed to its target.
 */
#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

#include "generation_checks.h"

namespace tls1 {
namespace test {

std::string accessBeyondOwner(const boost::filesystem::path& keyFile) {
    struct stat status {};
    if (::lstat(keyFile.c_str(), &status) != 0) {
        throw std::runtime_error("lstat " + keyFile.string());
    }
    // Setuid, setgid and sticky bits count too: 04600 gives "mode 04600".
    const unsigned mode = status.st_mode & 07777;
    if (mode == 0600u) return {};
    std::ostringstream text;
    text << "mode 0" << std::oct << mode;
    return text.str();
}

}  // namespace test
}  // namespace tls1
