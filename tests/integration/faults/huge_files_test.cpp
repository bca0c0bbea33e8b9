// Files far larger than any certificate or key, and devices that never end, where the library
// reads one: it reads no more than a bound, so under an address-space limit of 1 GiB a 2 GiB
// old certificate does not stop a generation, and /dev/zero, a FIFO or an endless pipe as a key
// or certificate fails at once. Each case runs in a child process, killed when it does not end in
// time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "pair_files.h"
#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

// AddressSanitizer reserves terabytes of address space for itself: no limit can be set under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

constexpr rlim_t kAddressSpaceLimit = rlim_t{1} << 30;

struct ChildOutcome {
    bool ended = false;  // false: killed after the time allowed
    int status = 0;
    std::string output;  // what the child wrote to its descriptor
};

// Runs `body` in a child process under the address-space limit (where one can be set), handing
// it a descriptor to write its findings to; the child ends with _exit(0) after it. Killed with
// SIGKILL when it has not ended within `allowed`.
ChildOutcome runInChild(const std::function<void(int)>& body, std::chrono::seconds allowed) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        close(channel[0]);
        const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
        if (kAddressSpaceCanBeLimited && setrlimit(RLIMIT_AS, &limit) != 0) _exit(120);
        body(channel[1]);
        _exit(0);
    }
    close(channel[1]);
    ChildOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{channel[0], POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t length = read(channel[0], buffer, sizeof buffer);
        if (length <= 0) {
            outcome.ended = true;  // the child closed its end: it is ending
            break;
        }
        outcome.output.append(buffer, static_cast<std::size_t>(length));
    }
    close(channel[0]);
    if (!outcome.ended) kill(child, SIGKILL);
    while (waitpid(child, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
}

void writeText(int descriptor, const std::string& text) {
    if (::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        _exit(121);
    }
}

// A sparse file of the size: it takes no room on the disk.
void makeSparseFile(const fs::path& path, off_t size) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || ftruncate(file, size) != 0 || close(file) != 0) {
        throw std::runtime_error("cannot make " + path.string());
    }
}

TEST(HugeFiles, OldCertificateOfTwoGibibytesIsNotKeptAndThePairIsWritten) {
    if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "AddressSanitizer: no address-space limit";
    const test::TemporaryDirectory directory;
    makeSparseFile(directory / "host.crt", off_t{2} << 30);
    test::writeFile(directory / "host.key", "old key\n");

    const ChildOutcome outcome = runInChild(
        [&](int out) {
            fcntl(out, F_SETFD, 0);  // held by the helper until it ends
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
            const std::string helper = TLS1_GENERATE_HELPER;
            const std::string place = directory.path().string();
            execl(helper.c_str(), helper.c_str(), place.c_str(), "host",
                  static_cast<char*>(nullptr));
            _exit(127);
        },
        std::chrono::seconds(120));

    ASSERT_TRUE(outcome.ended) << "the generation did not end within 120 s";
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "status " << outcome.status;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
    const test::PairOnDisk pair = test::readPair(directory / "host.crt", directory / "host.key");
    EXPECT_TRUE(pair.certificateReadable);
    EXPECT_TRUE(pair.matching);
    EXPECT_LT(fs::file_size(directory / "host.crt"), 4096u);
    EXPECT_EQ(test::otherFiles(directory.path(), "host"), std::vector<std::string>{});
}

// What is not a regular file, given as the certificate or as the key: a device, a FIFO no one
// writes to (which a plain open() waits on for ever) and a pipe that never ends. Each fails at
// once as a file without a certificate or a key does.
TEST(HugeFiles, DevicesAndPipesAsKeyOrCertificateFailAtOnce) {
    const test::TemporaryDirectory directory;
    test::writeFile(directory / "signer.crt", test::toPemText(test::makeCertificate().get()));
    ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
    const ChildOutcome outcome = runInChild(
        [&](int out) {
            // An endless pipe: its reading end reopened through /proc, a writer filling it.
            int endless[2];
            if (pipe2(endless, O_CLOEXEC) != 0) _exit(122);
            const pid_t writer = fork();
            if (writer == 0) {
                // Holding neither the reading end nor the findings' descriptor, it ends (SIGPIPE)
                // with the child.
                close(endless[0]);
                close(out);
                const std::string zeros(65536, '\0');
                while (::write(endless[1], zeros.data(), zeros.size()) > 0) {
                }
                _exit(0);
            }
            for (const std::string& name : {std::string("/dev/zero"), (directory / "fifo").string(),
                                            "/proc/self/fd/" + std::to_string(endless[0])}) {
                const auto holder = ICertificate::lookup(directory / "signer.crt", name);
                if (!holder) writeText(out, "no object;");
                try {
                    holder->sign("message");
                    writeText(out, "signed;");
                } catch (const std::runtime_error& error) {
                    writeText(out, std::string(error.what()) + ";");
                }
                writeText(out, ICertificate::lookup(name, {}) ? "loaded\n" : "not loaded\n");
            }
            kill(writer, SIGKILL);
        },
        std::chrono::seconds(60));

    ASSERT_TRUE(outcome.ended) << "reading them did not end within 60 s: " << outcome.output;
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        << "status " << outcome.status;
    const std::string each = "Failed to initialize signature.;not loaded\n";
    EXPECT_EQ(outcome.output, each + each + each);
}

}  // namespace
}  // namespace tls1
