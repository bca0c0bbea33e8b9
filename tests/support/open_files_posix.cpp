#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "open_files.h"

namespace tls1 {
namespace test {

HeldFile::HeldFile(const boost::filesystem::path& path) : m_file(std::fopen(path.c_str(), "rb")) {
    if (m_file == nullptr) throw std::runtime_error("cannot open " + path.string());
}

HeldFile::~HeldFile() { std::fclose(m_file); }

// An open file never stops a rename here.
void replaceFile(const boost::filesystem::path& from, const boost::filesystem::path& to) {
    boost::filesystem::rename(from, to);
}

}  // namespace test
}  // namespace tls1
