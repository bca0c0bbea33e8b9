// A directory of its own under the system's temporary directory, removed with everything in it.
// Header-only and free of GoogleTest, so the benchmark shares it with the tests.
#pragma once

#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace tls1 {
namespace test {

class TemporaryDirectory {
  public:
    TemporaryDirectory()
        : m_path(boost::filesystem::temp_directory_path() /
                 boost::filesystem::unique_path("tls1-test-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(m_path);
    }
    ~TemporaryDirectory() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const boost::filesystem::path& path() const { return m_path; }
    boost::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    boost::filesystem::path m_path;
};

}  // namespace test
}  // namespace tls1
