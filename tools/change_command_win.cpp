#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "change_command.h"
#include "system_reason.h"

namespace tls1 {
namespace tool {
namespace {

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    HANDLE get() const { return m_handle; }

  private:
    HANDLE m_handle;
};

// The command interpreter as the C runtime's system() takes it: COMSPEC, else cmd.exe.
std::string commandInterpreter() {
    std::vector<char> value(MAX_PATH);
    DWORD length = GetEnvironmentVariableA("COMSPEC", value.data(), MAX_PATH);
    if (length >= MAX_PATH) {
        value.resize(length);
        length = GetEnvironmentVariableA("COMSPEC", value.data(), length);
    }
    return length > 0 && length < value.size() ? std::string(value.data(), length) : "cmd.exe";
}

// Waits for the process at most LIMIT (zero: no limit); false when it is still running.
bool endsWithin(HANDLE process, std::chrono::seconds limit) {
    if (limit.count() == 0) {
        WaitForSingleObject(process, INFINITE);
        return true;
    }
    // In steps that a DWORD of milliseconds holds.
    constexpr long long kStep = 24LL * 3600;
    for (long long left = limit.count(); left > 0; left -= kStep) {
        const DWORD wait = static_cast<DWORD>(std::min(left, kStep) * 1000);
        if (WaitForSingleObject(process, wait) != WAIT_TIMEOUT) return true;
    }
    return false;
}

}  // namespace

std::string runChangeCommand(const std::string& command, const Variables& variables,
                             std::chrono::seconds limit) {
    // The command interpreter inherits the tool's own environment, which is set for it here;
    // the tool reads none of these variables itself.
    for (const auto& variable : variables) {
        if (!SetEnvironmentVariableA(variable.first.c_str(), variable.second.c_str())) {
            return "could not be started: cannot set " + variable.first;
        }
    }
    // The command line that system() gives the interpreter.
    const std::string interpreter = commandInterpreter();
    std::string line = interpreter + " /c " + command;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(interpreter.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &started)) {
        return "could not be started: " + systemReason(GetLastError());
    }
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    // A job holds what the command starts, so that all of it can be ended at the time limit;
    // where the tool's own job allows none, the interpreter alone is ended.
    const OwnedHandle job(CreateJobObjectA(nullptr, nullptr));
    const bool inJob = job.get() != nullptr && AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());

    if (!endsWithin(process.get(), limit)) {
        if (!inJob || !TerminateJobObject(job.get(), 1)) TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return pastTimeLimit(limit);
    }
    DWORD status = 0;
    if (!GetExitCodeProcess(process.get(), &status)) {
        return "could not be waited for: " + systemReason(GetLastError());
    }
    if (status == 0) return {};
    return "failed with status " + std::to_string(status);
}

}  // namespace tool
}  // namespace tls1
