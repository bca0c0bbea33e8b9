// A process that generates over an existing pair is killed with SIGKILL at random moments. What it
// leaves must be a whole pair that belongs together: the old one or a new one.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "pair_files.h"
#include "test_certificates.h"

extern char** environ;

namespace tls1 {
namespace {

constexpr int kTrials = 30;
constexpr const char* kName = "pair";
constexpr auto kEventWait = std::chrono::seconds(60);

// The first CPU this process may run on, alone in a set.
cpu_set_t firstOwnCpu() {
    cpu_set_t own;
    CPU_ZERO(&own);
    sched_getaffinity(0, sizeof own, &own);
    int first = 0;
    while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &own)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    return one;
}

// Keeps the calling thread on one CPU for the scope.
class PinnedThread {
  public:
    explicit PinnedThread(const cpu_set_t& cpu) {
        CPU_ZERO(&m_previous);
        m_pinned = sched_getaffinity(0, sizeof m_previous, &m_previous) == 0 &&
                   sched_setaffinity(0, sizeof cpu, &cpu) == 0;
    }
    ~PinnedThread() {
        if (m_pinned) sched_setaffinity(0, sizeof m_previous, &m_previous);
    }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

  private:
    cpu_set_t m_previous;
    bool m_pinned = false;
};

// The helper process, started with the given arguments; killed and reaped when dropped. Started
// "behind", it shares one CPU with the test: woken by a directory event, the test (which mostly
// sleeps) preempts the helper before its next step, so a kill lands right after that event.
class HelperProcess {
  public:
    // Its standard output goes to OUTPUT when given, else nowhere.
    HelperProcess(std::vector<std::string> arguments, const cpu_set_t* behind = nullptr,
                  const char* output = nullptr) {
        arguments.insert(arguments.begin(), TLS1_GENERATE_HELPER);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid < 0) throw std::runtime_error("fork");
        if (m_pid == 0) {
            // Only system calls between fork and exec. The helper's threads inherit the CPU.
            if (behind != nullptr) {
                sched_setaffinity(0, sizeof *behind, behind);
            }
            const int sink = output != nullptr
                                 ? open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                                 : open("/dev/null", O_WRONLY);
            if (sink >= 0) dup2(sink, STDOUT_FILENO);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
    }
    ~HelperProcess() {
        if (m_pid > 0) killNow();
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    int waitStatus() {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }
    int killNow() {
        kill(m_pid, SIGKILL);
        return waitStatus();
    }

  private:
    pid_t m_pid = -1;
};

// Directory events, to kill the helper just after it created a file or renamed one.
class DirectoryEvents {
  public:
    explicit DirectoryEvents(const boost::filesystem::path& directory)
        : m_descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_descriptor < 0 ||
            inotify_add_watch(m_descriptor, directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            throw std::runtime_error("inotify");
        }
    }
    ~DirectoryEvents() { close(m_descriptor); }
    DirectoryEvents(const DirectoryEvents&) = delete;
    DirectoryEvents& operator=(const DirectoryEvents&) = delete;

    // True when an event of the mask arrived within the time.
    bool waitFor(std::uint32_t mask, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        alignas(inotify_event) std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t length = read(m_descriptor, buffer.data(), buffer.size());
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                if ((event->mask & mask) != 0) return true;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd waiting{m_descriptor, POLLIN, 0};
            poll(&waiting, 1, static_cast<int>(left.count()));
        }
    }

  private:
    int m_descriptor;
};

enum class Moment { anyTime, afterCreate, afterRename };

const char* describe(Moment moment) {
    switch (moment) {
        case Moment::anyTime:
            return "at any time";
        case Moment::afterCreate:
            return "after a file was created";
        case Moment::afterRename:
            return "after a rename";
    }
    return "";
}

TEST(KilledGeneration, LeavesTheOldPairOrANewOne) {
    const test::TemporaryDirectory directory;
    // Outside the pair's directory, which must hold nothing but the pair and temporary files.
    const test::TemporaryDirectory outputDirectory;
    const std::string output = (outputDirectory / "helper.out").string();
    const boost::filesystem::path certificatePath = directory / (std::string(kName) + ".crt");
    const boost::filesystem::path keyPath = directory / (std::string(kName) + ".key");
    {
        HelperProcess first({directory.path().string(), kName});
        const int status = first.waitStatus();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first generation failed";
    }

    const cpu_set_t cpu = firstOwnCpu();
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::cout << "seed " << seed << "\n";
    int keptOld = 0;
    int putNew = 0;
    int betweenRenames = 0;
    int withTemporaryFiles = 0;

    for (int trial = 0; trial < kTrials; ++trial) {
        const Moment moment = static_cast<Moment>(trial % 3);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", killed " << describe(moment));
        const test::PairOnDisk before = test::readPair(certificatePath, keyPath);
        ASSERT_TRUE(before.matching);

        DirectoryEvents events(directory.path());
        const bool behind = moment != Moment::anyTime;
        std::optional<PinnedThread> pinned;
        if (behind) pinned.emplace(cpu);
        HelperProcess helper({directory.path().string(), kName, "--loop"}, behind ? &cpu : nullptr,
                             output.c_str());
        switch (moment) {
            case Moment::anyTime:
                // Mostly during key generation, sometimes during or between the writes.
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2500)(random)));
                break;
            case Moment::afterCreate:
                ASSERT_TRUE(events.waitFor(IN_CREATE, kEventWait));
                std::this_thread::sleep_for(
                    std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
                break;
            case Moment::afterRename:
                // At once, or a moment later: the second rename follows the first closely.
                ASSERT_TRUE(events.waitFor(IN_MOVED_TO, kEventWait));
                if (trial % 2 == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(
                        std::uniform_int_distribution<int>(0, 200)(random)));
                }
                break;
        }
        const int status = helper.killNow();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the helper ended by itself";

        const test::PairOnDisk after = test::readPair(certificatePath, keyPath);
        ASSERT_TRUE(after.certificateReadable) << "torn certificate file";
        ASSERT_TRUE(after.keyReadable) << "torn key file";

        const std::vector<std::string> others = test::otherFiles(directory.path(), kName);
        for (const std::string& other : others) {
            EXPECT_TRUE(test::isTemporaryName(other)) << "unexpected file " << other;
        }

        if (after.matching) {
            if (after.certificateText == before.certificateText) {
                EXPECT_EQ(after.keyText, before.keyText) << "the old certificate has a new key";
                ++keptOld;
            } else {
                EXPECT_NE(after.keyText, before.keyText) << "a new certificate has the old key";
                ++putNew;
            }
        } else {
            // Two paths cannot be replaced in one step: a kill between the renames leaves the new
            // certificate beside the old key. The new key must then be whole under its temporary
            // name, so that the pair can be completed.
            // The loop may have finished a generation before the one it was killed in; the key
            // beside the new certificate is then that generation's, which the test never saw.
            if (test::readFile(output).find("done ") == std::string::npos) {
                EXPECT_EQ(after.keyText, before.keyText) << "neither the old key nor the new one";
            }
            boost::filesystem::path newKey;
            for (const std::string& other : others) {
                const boost::filesystem::path candidate = directory / other;
                if (test::isTemporaryName(other) &&
                    test::belongTogether(after.certificateText, test::readFile(candidate))) {
                    newKey = candidate;
                }
            }
            ASSERT_FALSE(newKey.empty()) << "mismatched pair with no whole new key beside it";
            boost::filesystem::rename(newKey, keyPath);
            ++betweenRenames;
        }

        if (!others.empty()) ++withTemporaryFiles;
        for (const std::string& other : test::otherFiles(directory.path(), kName)) {
            boost::filesystem::remove(directory / other);
        }
    }

    std::cout << kTrials << " trials: old pair kept " << keptOld << ", new pair " << putNew
              << ", killed between the two renames " << betweenRenames << ", temporary files left "
              << withTemporaryFiles << "\n";
    ::testing::Test::RecordProperty("trials", kTrials);
    ::testing::Test::RecordProperty("between_renames", betweenRenames);
    ::testing::Test::RecordProperty("temporary_files_left", withTemporaryFiles);
}

}  // namespace
}  // namespace tls1
