#include "private_output.h"

#include <boost/filesystem/operations.hpp>

namespace tls1 {
namespace tool {

bool nameTaken(const std::string& path) {
    boost::system::error_code error;
    const auto status = boost::filesystem::symlink_status(path, error);
    // A name the system cannot tell of is taken: the write then says why.
    return status.type() != boost::filesystem::file_not_found;
}

}  // namespace tool
}  // namespace tls1
