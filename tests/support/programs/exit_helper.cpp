// A process that leaves while its generation still runs, the way a program may end:
//
//   tls1_exit_helper static DIRECTORY   the future in static storage, made before main (so
//                                       destroyed after every exit handler registered later);
//                                       main returns while it runs
//   tls1_exit_helper exit DIRECTORY     the future on main's stack; std::exit while it is held
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <thread>

#include "tls1/certificate.h"

namespace {

using Pending = std::future<std::unique_ptr<tls1::ICertificate>>;

Pending g_pending;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tls1_exit_helper static|exit DIRECTORY\n";
        return 2;
    }
    if (std::strcmp(argv[1], "static") == 0) {
        g_pending = tls1::ICertificate::generate("host", argv[2]);
        // Long enough for the task to be well into its key generation, not so long that it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 0;
    }
    const Pending pending = tls1::ICertificate::generate("host", argv[2]);
    std::exit(0);
}
