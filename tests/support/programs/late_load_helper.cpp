// A program that registers an exit handler before it loads the library, as an application that
// loads its components on demand does, then generates "host" in DIRECTORY; the handler, run
// after the library's own objects are gone, generates "late" and prints "late: empty",
// "late: pair" or "late: threw".
//
//   tls1_late_load_helper DIRECTORY
#include <dlfcn.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#include "tls1/certificate.h"

namespace {

using Generate = std::future<std::unique_ptr<tls1::ICertificate>> (*)(
    const std::string&, const boost::filesystem::path&);

// The exported name of ICertificate::generate.
constexpr const char* kGenerate =
    "_ZN4tls112ICertificate8generateERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN5b"
    "oost10filesystem4pathE";

Generate g_generate = nullptr;
std::string g_directory;

void generateLate() {
    try {
        const auto certificate = g_generate("late", g_directory).get();
        std::cout << (certificate ? "late: pair" : "late: empty") << std::endl;
    } catch (...) {
        std::cout << "late: threw" << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tls1_late_load_helper DIRECTORY\n";
        return 2;
    }
    g_directory = argv[1];
    std::atexit(generateLate);
    void* const library = dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << dlerror() << "\n";
        return 2;
    }
    g_generate = reinterpret_cast<Generate>(dlsym(library, kGenerate));
    if (g_generate == nullptr) return 2;
    std::cout << (g_generate("host", g_directory).get() ? "host: pair" : "host: empty")
              << std::endl;
    return 0;
}
