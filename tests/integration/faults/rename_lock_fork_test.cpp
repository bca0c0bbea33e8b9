// A child forked while another thread of the parent puts a pair in place, holding the lock
// around the copy of the old certificate and the renames: the child writes a pair of its own
// and ends. The renewing thread is held inside its copy's sync until the fork is made, so the
// lock is held at that moment.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/certificate_files.h"
#include "files/rename_lock.h"
#include "pair_files.h"
#include "syscall_hooks.h"
#include "temporary_directory.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

using Clock = std::chrono::steady_clock;

// How the child ended, waited for a bounded time: "exit N", "signal N" or "hung" (then killed).
std::string childEnd(pid_t child) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status));
}

// Each sync of the renewing thread waits here until the main thread has looked at the lock.
class SyncGate {
  public:
    // On the syncing thread.
    void arrive() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return !m_arrived; });
    }

    // On the main thread: false once the renewal is over.
    template <typename Look>
    bool lookAtNext(Look look) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_arrived || m_over; });
        if (!m_arrived) return false;
        hold.unlock();
        look();
        hold.lock();
        m_arrived = false;
        m_changed.notify_all();
        return true;
    }

    void over() {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_over = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_over = false;
};

TEST(RenameLockFork, ChildForkedWhileAPairIsPutInPlaceWritesItsOwn) {
    const test::TemporaryDirectory directory;
    const fs::path hostCertificate = directory.path() / "host.crt";
    const fs::path hostKey = directory.path() / "host.key";
    EVP_PKEY* const parentKey = test::sharedRsaKey();
    const X509Handle first = test::makeCertificate();
    writeCertificateFiles(hostCertificate, hostKey, first.get(), EVP_PKEY_get0_RSA(parentKey));
    // The child's pair has a key of its own, so a pair of mixed halves cannot look whole.
    const EvpPkeyHandle childKey = test::makeKey("rsa2048");
    test::CertificateOptions childOptions;
    childOptions.key = childKey.get();
    const X509Handle childCertificate = test::makeCertificate(childOptions);
    test::CertificateOptions renewedOptions;
    renewedOptions.serial = 2;
    const X509Handle renewed = test::makeCertificate(renewedOptions);

    const pid_t parent = getpid();
    SyncGate gate;
    const test::BeforeEachSync hook([&gate, parent] {
        if (getpid() == parent) gate.arrive();
    });
    std::thread renewal([&] {
        writeCertificateFiles(hostCertificate, hostKey, renewed.get(),
                              EVP_PKEY_get0_RSA(parentKey));
        gate.over();
    });
    std::string child = "not forked";
    while (gate.lookAtNext([&] {
        if (child != "not forked") return;
        // Held by the renewing thread, which waits in its sync until this returns.
        if (renameLock().try_lock()) {
            renameLock().unlock();
            return;
        }
        const pid_t forked = fork();
        if (forked == 0) {
            try {
                writeCertificateFiles(directory.path() / "child.crt",
                                      directory.path() / "child.key", childCertificate.get(),
                                      EVP_PKEY_get0_RSA(childKey.get()));
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        child = forked < 0 ? "fork failed" : std::to_string(forked);
    })) {
    }
    renewal.join();
    ASSERT_NE(child, "not forked") << "no sync of the renewal happened under the lock";
    ASSERT_NE(child, "fork failed");
    EXPECT_EQ(childEnd(std::stoi(child)), "exit 0");

    for (const std::string name : {"host", "child"}) {
        SCOPED_TRACE(name);
        const fs::path stem = directory.path() / name;
        EXPECT_TRUE(test::readPair(stem.string() + ".crt", stem.string() + ".key").matching);
    }
    EXPECT_EQ(test::readFile(hostCertificate), test::toPemText(renewed.get()));
    const std::vector<std::string> others{"child.crt", "child.key"};
    std::vector<std::string> found = test::otherFiles(directory.path(), "host");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, others);
}

}  // namespace
}  // namespace tls1
