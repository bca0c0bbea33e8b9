#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "broken_pipe_posix.h"
#include "store_program.h"
#include "tool_error.h"

extern char** environ;

namespace tls1 {
namespace tool {
namespace {

// A link to a regular file counts, since stat follows it. The file type is checked because
// directories can have execute permission too.
bool isProgram(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The error code is a parameter because posix_spawn returns its code, while the other calls leave
// theirs in errno.
[[noreturn]] void cannotRun(const std::string& path, const char* step, int error) {
    throw ToolError(quoted(path) + " could not be " + step + ": " + std::strerror(error), kFailed);
}

// Closes what it holds.
struct Descriptor {
    int value = -1;
    ~Descriptor() {
        if (value >= 0) close(value);
    }
};

}  // namespace

std::string findProgram(const std::string& name) {
    const char* const path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    directories += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    // The last entry has no colon after it, so its end is capped at the size; the next start is
    // then size + 1, which ends the loop.
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        std::string candidate = directories.substr(start, end - start);
        // An empty or relative entry would run what the current directory holds.
        const bool absolute = !candidate.empty() && candidate[0] == '/';
        candidate.append("/").append(name);
        if (absolute && isProgram(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    // The variables first, then the tool's own environment without those names.
    std::vector<std::string> entries;
    entries.reserve(variables.size());
    for (const auto& variable : variables)
        entries.push_back(variable.first + "=" + variable.second);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool named = false;
        for (const auto& variable : variables) {
            named = named || std::strncmp(*entry, (variable.first + "=").c_str(),
                                          variable.first.size() + 1) == 0;
        }
        if (!named) entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& entry : entries) envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) cannotRun(path, "started", errno);
    Descriptor reading{ends[0]};
    Descriptor writing{ends[1]};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.value, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writing.value, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, restoreBrokenPipeSignal(attributes));
    pid_t child = 0;
    const int started =
        posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) cannotRun(path, "started", started);
    close(writing.value);
    writing.value = -1;

    ProgramRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(reading.value, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) cannotRun(path, "waited for", errno);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace tool
}  // namespace tls1
