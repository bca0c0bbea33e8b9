/*
 * On Windows available() answers false and construction throws std::logic_error, so a caller asks
 * first; no object ever comes to be destroyed.
 */
#include <stdexcept>

#include "file_size_limit.h"

namespace tls1 {
namespace test {

bool FileSizeLimit::available() noexcept { return false; }

FileSizeLimit::FileSizeLimit(std::uint64_t /*bytes*/) {
    throw std::logic_error("Windows has no limit on the size of the files a process writes");
}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace test
}  // namespace tls1
