// The commands of tls1-cert. Each prints its result on stdout and answers an exit status;
// failures are thrown as ToolError.
#pragma once

#include <chrono>
#include <string>

#include "input_files.h"
#include "library_log.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

struct GenerateOptions {
    std::string name;
    std::string directory = ".";
};

struct ShowOptions {
    std::string certificate;
    std::string privateKey;  // empty: none given
    bool pem = false;
    bool json = false;
};

struct CheckOptions {
    std::string certificate;
    std::string privateKey;  // empty: none given
    std::string expiresIn = "0";
};

struct EnsureOptions {
    std::string name;
    std::string directory = ".";
    std::string renewBefore = "30d";
    bool json = false;
};

struct HostOptions {
    bool json = false;
};

struct SignOptions {
    std::string certificate;
    std::string privateKey;
    std::string message = kStandardInput;
};

struct VerifyOptions {
    std::string certificate;
    std::string signature;
    std::string message = kStandardInput;
};

ExitStatus generate(const GenerateOptions& options, LibraryLog& log);
ExitStatus show(const ShowOptions& options, LibraryLog& log);
ExitStatus check(const CheckOptions& options, LibraryLog& log);
ExitStatus ensure(const EnsureOptions& options, LibraryLog& log);
ExitStatus host(const HostOptions& options, LibraryLog& log);
ExitStatus sign(const SignOptions& options, LibraryLog& log);
ExitStatus verify(const VerifyOptions& options, LibraryLog& log);

}  // namespace tool
}  // namespace tls1
