#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "broken_pipe_posix.h"
#include "change_command.h"

extern char** environ;

namespace tls1 {
namespace tool {
namespace {

// Time a command ended at its limit has to exit after SIGTERM before its group gets SIGKILL.
constexpr std::chrono::seconds kGrace(5);

// The environment with the variables set, each replacing one of the same name.
std::vector<std::string> environmentWith(const Variables& variables) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        for (const auto& variable : variables) {
            if (text.rfind(variable.first + "=", 0) == 0) replaced = true;
        }
        if (!replaced) entries.push_back(text);
    }
    for (const auto& variable : variables)
        entries.push_back(variable.first + "=" + variable.second);
    return entries;
}

// The command runs in a process group of its own, so that all it started can be ended at its
// time limit. A terminal's Ctrl-C (and a SIGTERM or SIGHUP sent to the tool) then reaches the
// tool alone: it is passed on to the group while the command runs. A signal that comes before
// the group exists is passed on once it does.
std::atomic<pid_t> g_commandGroup{0};
std::atomic<int> g_pendingSignal{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used from a signal handler");

extern "C" void passOnSignal(int signal) {
    const int interrupted = errno;  // of the code the signal came in
    const pid_t group = g_commandGroup.load();
    if (group > 0) {
        kill(-group, signal);
    } else {
        g_pendingSignal.store(signal);
    }
    errno = interrupted;
}

class SignalsPassedOn {
  public:
    SignalsPassedOn() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            struct sigaction action {};
            action.sa_handler = passOnSignal;
            sigemptyset(&action.sa_mask);
            m_installed[i] = sigaction(kSignals[i], nullptr, &m_previous[i]) == 0 &&
                             m_previous[i].sa_handler != SIG_IGN &&  // nohup's stays ignored
                             sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    SignalsPassedOn(const SignalsPassedOn&) = delete;
    SignalsPassedOn& operator=(const SignalsPassedOn&) = delete;

    void groupStarted(pid_t group) {
        g_commandGroup.store(group);
        const int pending = g_pendingSignal.exchange(0);
        if (pending != 0) kill(-group, pending);
    }

    // Before the command is reaped, after which its group's number may be another's. A signal
    // from then on is the tool's own, once the handlers are gone.
    void groupEnded() { g_commandGroup.store(0); }

    ~SignalsPassedOn() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (m_installed[i]) sigaction(kSignals[i], &m_previous[i], nullptr);
        }
        g_commandGroup.store(0);
        const int pending = g_pendingSignal.exchange(0);
        if (pending != 0) raise(pending);
    }

  private:
    static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, 4> m_previous{};
    std::array<bool, 4> m_installed{};
};

// Waits until the child has ended, at most until the deadline; leaves it unreaped, so that its
// process group cannot be taken by another before the group is sent its last signal. Without a
// process file (a kernel older than 5.3) it waits without a limit.
bool endsBy(pid_t child, int processFile, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (processFile < 0) {
            siginfo_t ended{};
            if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) == 0 ||
                errno != EINTR) {
                return true;
            }
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{processFile, POLLIN, 0};
        constexpr std::chrono::milliseconds::rep kDay = 24LL * 3600 * 1000;
        const int ready = poll(&watched, 1, static_cast<int>(std::min(left.count(), kDay)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) processFile = -1;
    }
}

class ProcessFile {
  public:
    explicit ProcessFile(pid_t child)
        : m_file(static_cast<int>(syscall(SYS_pidfd_open, child, 0))) {}
    ProcessFile(const ProcessFile&) = delete;
    ProcessFile& operator=(const ProcessFile&) = delete;
    ~ProcessFile() {
        if (m_file >= 0) close(m_file);
    }
    int get() const { return m_file; }

  private:
    int m_file;
};

class SpawnAttributes {
  public:
    SpawnAttributes() {
        posix_spawnattr_init(&m_attributes);
        const auto flags =
            static_cast<short>(POSIX_SPAWN_SETPGROUP | restoreBrokenPipeSignal(m_attributes));
        posix_spawnattr_setflags(&m_attributes, flags);
        posix_spawnattr_setpgroup(&m_attributes, 0);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    const posix_spawnattr_t* get() const { return &m_attributes; }

  private:
    posix_spawnattr_t m_attributes;
};

}  // namespace

std::string runChangeCommand(const std::string& command, const Variables& variables,
                             std::chrono::seconds limit) {
    std::vector<std::string> environment = environmentWith(variables);
    std::vector<char*> environmentPointers;
    environmentPointers.reserve(environment.size() + 1);
    for (std::string& entry : environment) environmentPointers.push_back(&entry[0]);
    environmentPointers.push_back(nullptr);
    std::string shell = "sh", option = "-c", text = command;
    char* const arguments[] = {&shell[0], &option[0], &text[0], nullptr};

    SignalsPassedOn signals;
    const SpawnAttributes attributes;
    pid_t child = 0;
    const int started = posix_spawn(&child, "/bin/sh", nullptr, attributes.get(), arguments,
                                    environmentPointers.data());
    if (started != 0) return "could not be started: " + std::string(std::strerror(started));
    signals.groupStarted(child);

    bool timedOut = false;
    const ProcessFile process(child);
    const auto now = std::chrono::steady_clock::now();
    if (!endsBy(child, process.get(),
                limit.count() > 0 ? now + limit : std::chrono::steady_clock::time_point::max())) {
        timedOut = true;
        kill(-child, SIGTERM);
        endsBy(child, process.get(), std::chrono::steady_clock::now() + kGrace);
        // Also what the shell started and left behind, or what ignored SIGTERM.
        kill(-child, SIGKILL);
    }
    signals.groupEnded();
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return "could not be waited for: " + std::string(std::strerror(errno));
    }
    if (timedOut) return pastTimeLimit(limit);
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return "failed with status " + std::to_string(WEXITSTATUS(status));
    }
    return "was ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace tool
}  // namespace tls1
