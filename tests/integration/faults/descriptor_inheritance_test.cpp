// Programs that another thread starts while the library signs, loads a certificate or writes a
// pair inherit none of its files: every file it opens is close-on-exec. A child is started at the
// first write to each file of the pair, while the writer holds every file it opens; others are
// started in a loop while the library signs and loads.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "syscall_hooks.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

// What `ls -l /proc/self/fd` prints in a child started now: its open descriptors and their files.
std::string descriptorsOfAChild() {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        execl("/bin/ls", "ls", "-l", "/proc/self/fd", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    std::string listing;
    char buffer[4096];
    for (ssize_t length; (length = read(channel[0], buffer, sizeof buffer)) > 0;) {
        listing.append(buffer, static_cast<std::size_t>(length));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return listing;
}

TEST(DescriptorInheritance, ChildrenHoldNoneOfTheLibrarysFiles) {
    const test::TemporaryDirectory directory;
    const auto certificatePath = directory / "fixture.crt";
    const auto keyPath = directory / "fixture.key";
    test::writeFile(certificatePath, test::toPemText(test::makeCertificate().get()));
    test::writeFile(keyPath, test::toPemText(test::sharedRsaKey()));
    const auto certificate = ICertificate::lookup(certificatePath, keyPath);
    ASSERT_NE(certificate, nullptr);

    std::mutex lock;
    int children = 0;
    int childrenAtFirstWrites = 0;
    std::vector<std::string> leaks;
    const auto startChild = [&](bool atFirstWrite) {
        const std::string listing = descriptorsOfAChild();
        const std::lock_guard<std::mutex> locked(lock);
        ++children;
        if (atFirstWrite) ++childrenAtFirstWrites;
        if (listing.find(directory.path().string()) != std::string::npos) {
            leaks.push_back(listing);
        }
    };
    std::atomic<bool> stop{false};
    std::thread starter([&] {
        while (!stop) startChild(false);
    });

    const test::BeforeFirstWrite childAtFirstWrite([&] { startChild(true); });
    auto generated = ICertificate::generate("generated", directory.path());
    for (int round = 0; round < 200; ++round) {
        certificate->sign("message");
        EXPECT_NE(ICertificate::lookup(certificatePath, keyPath), nullptr);
    }
    // Signing on while the pair is generated and written.
    while (generated.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        certificate->sign("message");
    }
    stop = true;
    starter.join();

    EXPECT_NE(generated.get(), nullptr);
    EXPECT_GT(children, 20);
    // The certificate's and the key's temporary files at least.
    EXPECT_GE(childrenAtFirstWrites, 2);
    EXPECT_EQ(leaks.size(), 0u) << "of " << children << " children, e.g.:\n"
                                << (leaks.empty() ? std::string() : leaks.front());
}

}  // namespace
}  // namespace tls1
