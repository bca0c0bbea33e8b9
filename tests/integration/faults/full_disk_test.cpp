// A generation into a file system without room fails with the write's message and leaves the
// pair that was there as it was. The file system is a small tmpfs mounted for the test.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "pair_files.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

constexpr long kPage = 4096;

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (mount("tmpfs", m_mountPoint.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=256k,mode=0700") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "); mounting needs root with CAP_SYS_ADMIN";
        }
        m_mounted = true;
        // The old pair: any whole pair will do, so no RSA-4096 generation is spent on it.
        const X509Handle certificate = test::makeCertificate();
        m_oldCertificate = test::toPemText(certificate.get());
        m_oldKey = test::toPemText(test::sharedRsaKey());
        test::writeFile(path("host.crt"), m_oldCertificate);
        test::writeFile(path("host.key"), m_oldKey);
        fillUp();
    }
    void TearDown() override {
        if (m_filler >= 0) close(m_filler);
        if (m_mounted) umount2(m_mountPoint.path().c_str(), MNT_DETACH);
    }

    boost::filesystem::path path(const std::string& name) const { return m_mountPoint / name; }

    // Writes whole pages until the file system has none left.
    void fillUp() {
        m_filler = open(path("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(m_filler, 0);
        const std::vector<char> page(kPage, 'x');
        while (write(m_filler, page.data(), page.size()) == kPage) m_fillerSize += kPage;
        ASSERT_EQ(errno, ENOSPC);
    }

    // Gives back pages, e.g. one: room for the certificate (under 4 KiB) but not for the key too.
    void freePages(long pages) {
        m_fillerSize -= pages * kPage;
        ASSERT_EQ(ftruncate(m_filler, m_fillerSize), 0);
    }

    void expectFailureLeavingTheOldPair(const std::string& message) {
        const test::LogCapture capture;
        EXPECT_EQ(ICertificate::generate("host", m_mountPoint.path()).get(), nullptr);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message.rfind(message + ", at file: ", 0), 0u) << lines[0].message;

        EXPECT_EQ(test::readFile(path("host.crt")), m_oldCertificate);
        EXPECT_EQ(test::readFile(path("host.key")), m_oldKey);
        EXPECT_EQ(test::otherFiles(m_mountPoint.path(), "host"),
                  std::vector<std::string>{"filler"});
    }

  private:
    test::TemporaryDirectory m_mountPoint;
    bool m_mounted = false;
    int m_filler = -1;
    long m_fillerSize = 0;
    std::string m_oldCertificate;
    std::string m_oldKey;
};

TEST_F(FullDisk, NoRoomFailsAtTheCertificate) {
    expectFailureLeavingTheOldPair("Failed to write certificate file.");
}

TEST_F(FullDisk, RoomForTheCertificateOnlyFailsAtTheKey) {
    freePages(1);
    expectFailureLeavingTheOldPair("Failed to write private key file.");
}

}  // namespace
}  // namespace tls1
