// The four commands of tls1-cert. Each prints its result on stdout and answers an exit status;
// failures are thrown as ToolError.
#pragma once

#include <string>

#include "tool_error.h"

namespace tls1 {
namespace tool {

// Names the standard input where a file name is expected.
constexpr const char* kStandardInput = "-";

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

ExitStatus generate(const GenerateOptions& options);
ExitStatus show(const ShowOptions& options);
ExitStatus sign(const SignOptions& options);
ExitStatus verify(const VerifyOptions& options);

}  // namespace tool
}  // namespace tls1
