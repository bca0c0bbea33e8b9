#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lock_holder.h"
#include "printable_text.h"

namespace tls1 {
namespace tool {
namespace {

// Enough of a command line to tell it; the rest is left out.
constexpr std::streamsize kCommandBound = 200;

// The pid /proc/locks gives for a flock() lock of the file, or 0: its lines read
// "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10960905 0 EOF" (device numbers in hex), and those of
// waiters "1: -> FLOCK ...".
long lockingProcess(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    std::ostringstream wanted;
    wanted << std::hex;
    wanted.width(2);
    wanted.fill('0');
    wanted << major(file.st_dev) << ':';
    wanted.width(2);
    wanted << minor(file.st_dev) << ':' << std::dec << file.st_ino;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number;
        std::string kind;
        std::string advice;
        std::string access;
        long pid = 0;
        std::string where;
        if (words >> number >> kind >> advice >> access >> pid >> where && kind == "FLOCK" &&
            where == wanted.str()) {
            return pid;
        }
    }
    return 0;
}

// Its command line, arguments joined by spaces; empty when it cannot be read (it ended, or
// another user's process under hidepid).
std::string commandOf(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string command(static_cast<std::size_t>(kCommandBound) + 1, '\0');
    file.read(&command[0], kCommandBound + 1);
    command.resize(static_cast<std::size_t>(file.gcount()));
    while (!command.empty() && command.back() == '\0') command.pop_back();
    const bool cut = command.size() > static_cast<std::size_t>(kCommandBound);
    if (cut) command.resize(static_cast<std::size_t>(kCommandBound));
    for (char& byte : command) {
        if (byte == '\0') byte = ' ';
    }
    return printable(command) + (cut && !command.empty() ? "..." : "");
}

}  // namespace

std::string lockHolder(int descriptor) {
    struct stat file {};
    if (fstat(descriptor, &file) != 0) return "another process";
    const long pid = lockingProcess(file);
    // 0: a process outside this one's pid namespace, or none listed.
    if (pid <= 0) return "another process";
    const std::string command = commandOf(pid);
    return "process " + std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
}

}  // namespace tool
}  // namespace tls1
