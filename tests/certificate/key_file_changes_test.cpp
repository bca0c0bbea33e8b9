// sign reads its key file anew on every call: a file replaced or rewritten is seen by the very
// next call, a file made unreadable fails at once, and many threads sign correctly while the
// file is swapped beneath them.
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "open_files.h"
#include "signer.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

// A key file and the certificate that names its key, and a peer object that checks
// signatures against it.
struct KeyAndPeer {
    EvpPkeyHandle key;
    std::string keyText;
    std::unique_ptr<ICertificate> peer;
};

KeyAndPeer makeKeyAndPeer() {
    KeyAndPeer made{test::makeKey("rsa2048"), {}, nullptr};
    made.keyText = test::toPemText(made.key.get());
    test::CertificateOptions options;
    options.key = made.key.get();
    made.peer = ICertificate::fromPublicKey(test::toPemText(test::makeCertificate(options).get()));
    return made;
}

#if defined(_WIN32)
std::uint64_t inodeOf(const boost::filesystem::path&) { return 0; }  // not told apart here
#else
std::uint64_t inodeOf(const boost::filesystem::path& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}
#endif

class KeyFileChanges : public ::testing::Test {
  protected:
    // Two keys whose files are of one size, so that a rewrite in place changes only the times
    // and the content.
    static void SetUpTestSuite() {
        s_first = new KeyAndPeer(makeKeyAndPeer());
        do {
            s_second = new KeyAndPeer(makeKeyAndPeer());
            if (s_second->keyText.size() == s_first->keyText.size()) break;
            delete s_second;
        } while (true);
        s_directory = new test::TemporaryDirectory();
        for (const char* name : {"rename", "rewrite", "revoke", "threads"}) {
            boost::filesystem::create_directory(*s_directory / name);
            test::writeFile(*s_directory / name / "first.key", s_first->keyText);
            test::writeFile(*s_directory / name / "second.key", s_second->keyText);
            test::writeFile(*s_directory / name / "first.crt", s_first->peer->toPem());
        }
    }
    static void TearDownTestSuite() {
        delete s_directory;
        delete s_second;
        delete s_first;
    }

    static std::unique_ptr<ICertificate> holder(const char* test) {
        const boost::filesystem::path directory = *s_directory / test;
        return ICertificate::lookup(directory / "first.crt", directory / "first.key");
    }

    static KeyAndPeer* s_first;
    static KeyAndPeer* s_second;
    static test::TemporaryDirectory* s_directory;
};
KeyAndPeer* KeyFileChanges::s_first = nullptr;
KeyAndPeer* KeyFileChanges::s_second = nullptr;
test::TemporaryDirectory* KeyFileChanges::s_directory = nullptr;

TEST_F(KeyFileChanges, KeyFileReplacedByRenameIsUsedByTheNextSign) {
    const auto certificate = holder("rename");
    ASSERT_NE(certificate, nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(s_first->peer->verify("m", certificate->sign("m")));

    boost::filesystem::rename(*s_directory / "rename" / "second.key",
                              *s_directory / "rename" / "first.key");
    EXPECT_TRUE(s_second->peer->verify("m", certificate->sign("m")));
    EXPECT_TRUE(s_second->peer->verify("n", certificate->sign("n")));
}

TEST_F(KeyFileChanges, KeyFileRewrittenInPlaceIsUsedByTheNextSign) {
    const auto certificate = holder("rewrite");
    ASSERT_NE(certificate, nullptr);
    const boost::filesystem::path keyFile = *s_directory / "rewrite" / "first.key";
    const std::uint64_t inode = inodeOf(keyFile);
    const auto size = boost::filesystem::file_size(keyFile);
    EXPECT_TRUE(s_first->peer->verify("m", certificate->sign("m")));

    // At once, and again right after: the second rewrite falls within the file system's
    // clock tick of the first and changes neither its size nor, maybe, its times.
    for (const KeyAndPeer* next : {s_second, s_first}) {
        {
            std::fstream file(keyFile.c_str(), std::ios::in | std::ios::out | std::ios::binary);
            file.write(next->keyText.data(), static_cast<std::streamsize>(next->keyText.size()));
            ASSERT_TRUE(file.good());
        }
        EXPECT_TRUE(next->peer->verify("m", certificate->sign("m")));
    }
    EXPECT_EQ(inodeOf(keyFile), inode) << "the file was replaced, not rewritten";
    EXPECT_EQ(boost::filesystem::file_size(keyFile), size);
}

// POSIX modes and file system user ids.
#if !defined(_WIN32)
TEST_F(KeyFileChanges, KeyFileMadeUnreadableFailsAtOnce) {
    const auto certificate = holder("revoke");
    ASSERT_NE(certificate, nullptr);
    const boost::filesystem::path keyFile = *s_directory / "revoke" / "first.key";
    EXPECT_TRUE(s_first->peer->verify("m", certificate->sign("m")));

    ASSERT_EQ(chmod(keyFile.c_str(), 0), 0);
    {
        // Root reads any file; as another file system user this thread does not.
        const bool root = geteuid() == 0;
        if (root) setfsuid(65534);
        EXPECT_EQ(test::failureOf([&] { certificate->sign("m"); }),
                  "Failed to create private key file.");
        if (root) setfsuid(0);
    }
    ASSERT_EQ(chmod(keyFile.c_str(), 0600), 0);
    EXPECT_TRUE(s_first->peer->verify("m", certificate->sign("m")));
}
#endif

TEST_F(KeyFileChanges, SixteenThreadsSignCorrectlyWhileTheKeyFileIsSwapped) {
    const auto certificate = holder("threads");
    ASSERT_NE(certificate, nullptr);
    const boost::filesystem::path directory = *s_directory / "threads";
    constexpr int kThreads = 16;
    constexpr int kCalls = 40;
    std::vector<int> wrong(kThreads, 0);
    std::vector<int> bySecond(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                const std::string message = std::to_string(t) + "/" + std::to_string(i);
                const std::string signature = certificate->sign(message);
                if (s_second->peer->verify(message, signature)) {
                    ++bySecond[t];
                } else if (!s_first->peer->verify(message, signature)) {
                    ++wrong[t];
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Windows may refuse while a thread holds the file open: it is tried until none does.
    test::replaceFile(directory / "second.key", directory / "first.key");
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    // Signed after every thread has ended: the swapped file's key.
    EXPECT_TRUE(s_second->peer->verify("last", certificate->sign("last")));
}

}  // namespace
}  // namespace tls1
