// An application that configures log4cplus before it loads the library (dlopen): the library
// leaves that configuration alone and adds no appender of its own.
#include <dlfcn.h>

#include <memory>

#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <boost/filesystem/path.hpp>

#include "log_capture.h"
#include "temporary_directory.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

using Lookup = std::unique_ptr<ICertificate> (*)(const boost::filesystem::path&,
                                                 const boost::filesystem::path&);
constexpr const char* kLookup = "_ZN4tls112ICertificate6lookupERKN5boost10filesystem4pathES5_";

TEST(ConfiguredBeforeLoad, GetsEachFailureOnceAndNothingOnStderr) {
    const test::LogCapture application("");
    void* const library = dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto lookup = reinterpret_cast<Lookup>(dlsym(library, kLookup));
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")).getAllAppenders().empty());

    const test::TemporaryDirectory directory;
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(directory / "missing.crt", directory / "missing.key"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(application.lines().size(), 1u);
    dlclose(library);
}

}  // namespace
}  // namespace tls1
