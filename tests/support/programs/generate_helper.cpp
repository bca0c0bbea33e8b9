// A process that generates pairs through the public interface, for tests that need one outside
// their own process: peers that read the files, and kills at random moments.
//
//   tls1_generate_helper DIRECTORY NAME           one generation; prints the fingerprint
//   tls1_generate_helper DIRECTORY NAME --loop    generations until killed; prints "done N"
#include <cstring>
#include <iostream>
#include <string>

#include "tls1/certificate.h"

namespace {

int generateOnce(const boost::filesystem::path& directory, const std::string& name) {
    const auto certificate = tls1::ICertificate::generate(name, directory).get();
    if (!certificate) {
        std::cerr << "generation failed\n";
        return 1;
    }
    std::cout << certificate->fingerprint() << std::endl;
    return 0;
}

int generateForever(const boost::filesystem::path& directory, const std::string& name) {
    for (unsigned long count = 1;; ++count) {
        if (!tls1::ICertificate::generate(name, directory).get()) {
            std::cerr << "generation failed\n";
            return 1;
        }
        std::cout << "done " << count << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) return generateOnce(argv[1], argv[2]);
    if (argc == 4 && std::strcmp(argv[3], "--loop") == 0) return generateForever(argv[1], argv[2]);
    std::cerr << "usage: tls1_generate_helper DIRECTORY NAME [--loop]\n";
    return 2;
}
