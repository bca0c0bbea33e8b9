// A process that leaves while its generation still runs, the way a program may end:
//
//   tls1_exit_helper static DIRECTORY   the future in static storage, made before main (so
//                                       destroyed after every exit handler registered later);
//                                       main returns at once
//   tls1_exit_helper exit DIRECTORY     the future on main's stack; std::exit while it is held
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>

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
        return 0;
    }
    const Pending pending = tls1::ICertificate::generate("host", argv[2]);
    std::exit(0);
}
