// The message a call fails with, for tests that compare failures by their text.
#pragma once

#include <stdexcept>
#include <string>

namespace tls1 {
namespace test {

// The message of the std::runtime_error that call throws; empty when it throws none.
template <typename Call>
std::string failureOf(Call call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

}  // namespace test
}  // namespace tls1
