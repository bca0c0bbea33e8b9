#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "change_command.h"

extern char** environ;

namespace tls1 {
namespace tool {
namespace {

// The tool's environment with the variables set, each replacing one of the same name.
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

}  // namespace

std::string runChangeCommand(const std::string& command, const Variables& variables) {
    std::vector<std::string> environment = environmentWith(variables);
    std::vector<char*> environmentPointers;
    environmentPointers.reserve(environment.size() + 1);
    for (std::string& entry : environment) environmentPointers.push_back(&entry[0]);
    environmentPointers.push_back(nullptr);
    std::string shell = "sh", option = "-c", text = command;
    char* const arguments[] = {&shell[0], &option[0], &text[0], nullptr};

    pid_t child = 0;
    const int started =
        posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environmentPointers.data());
    if (started != 0) return "could not be started: " + std::string(std::strerror(started));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return "could not be waited for: " + std::string(std::strerror(errno));
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return "failed with status " + std::to_string(WEXITSTATUS(status));
    }
    return "was ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace tool
}  // namespace tls1
