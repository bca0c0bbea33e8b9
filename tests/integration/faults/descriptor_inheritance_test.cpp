// Programs that another thread starts while the library signs, loads a certificate or writes a
// pair inherit none of its files: every file it opens is close-on-exec.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

    std::atomic<bool> stop{false};
    int children = 0;
    std::vector<std::string> leaks;
    std::thread starter([&] {
        while (!stop) {
            const std::string listing = descriptorsOfAChild();
            ++children;
            if (listing.find(directory.path().string()) != std::string::npos) {
                leaks.push_back(listing);
            }
        }
    });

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
    EXPECT_EQ(leaks.size(), 0u) << "of " << children << " children, e.g.:\n"
                                << (leaks.empty() ? std::string() : leaks.front());
}

}  // namespace
}  // namespace tls1
