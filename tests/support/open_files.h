// Files held open and replaced the way other programs do it: a reader's handle opened with the C
// library's fopen ("rb", as most programs read a file), and a rename onto a file that Windows
// refuses while another handle holds that file open.
#pragma once

#include <cstdio>

#include <boost/filesystem/path.hpp>

namespace tls1 {
namespace test {

// The file opened with fopen(..., "rb") by its native name; closed when dropped. Throws when it
// cannot be opened.
class HeldFile {
  public:
    explicit HeldFile(const boost::filesystem::path& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

  private:
    std::FILE* m_file;
};

// Renames `from` onto `to`, replacing it. Windows refuses while another handle holds `to` open
// without delete sharing (Wine while any handle does): the rename is then tried again until it
// succeeds, for at most 30 seconds. Throws when it does not succeed.
void replaceFile(const boost::filesystem::path& from, const boost::filesystem::path& to);

}  // namespace test
}  // namespace tls1
