// Whether the pair in place will do for ensure, and why not: the pair read back, its key, its
// validity and renewal window, and the names this host would be given now.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "library_log.h"
#include "tls1/certificate.h"
#include "tls1_internal/alt_name.h"

namespace tls1 {
namespace tool {

struct Verdict {
    bool keep = false;
    bool existed = true;  // some file of the pair was there
    std::string reason;
    std::string note;  // for stderr: what was not compared and why; empty when all was
    std::unique_ptr<ICertificate> kept;
};

// A file of the pair that is there but cannot be read is thrown as UnusableFile: renewing over
// it would lose what the caller cannot see and leave a pair the caller still cannot read.
// ALSO: the names it must hold beyond the host's own (--also); LEFT_OUT: the host's addresses it
// need not hold (those of ignored interfaces).
Verdict judgePair(const std::string& certificateFile, const std::string& privateKeyFile,
                  std::chrono::seconds window, LibraryLog& log,
                  const std::vector<internal::AltName>& also = {},
                  const std::vector<std::string>& leftOut = {});

}  // namespace tool
}  // namespace tls1
