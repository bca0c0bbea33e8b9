// Launching a generation, shared by ICertificate::generate and the internal entry's generate.
#pragma once

#include <future>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "tls1/certificate.h"
#include "tls1_internal/entry.h"

namespace tls1 {

// Counts the generation and starts it on a thread of its own with its own copies of the
// arguments, as ICertificate::generate documents; throws std::system_error when no thread can
// be started.
std::future<std::unique_ptr<ICertificate>> launchGeneration(
    const std::string& name, const boost::filesystem::path& directory,
    internal::GenerationRequest request);

}  // namespace tls1
