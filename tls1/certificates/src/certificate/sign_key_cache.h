// The private key that sign parsed last, with the identity of the file it came from: an
// unchanged key file is not parsed again, and the key keeps its RSA blinding set-up.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "files/key_file.h"
#include "openssl_handles.h"

namespace tls1 {

class SignKeyCache {
  public:
    // The key in the opened file: the one parsed last when the file's identity is unchanged,
    // otherwise parsed from the file's content (null when it holds no readable private key).
    EvpPkeyHandle keyIn(const KeyFile& file);

    // A file written within this time may be written again without its times moving (file
    // systems keep coarse clocks); its key is parsed anew on every call until it has settled.
    static constexpr std::chrono::seconds kSettleTime{2};
    static bool settled(const FileIdentity& identity, std::chrono::system_clock::time_point now);

  private:
    std::mutex m_mutex;
    std::optional<FileIdentity> m_identity;
    EvpPkeyHandle m_key;
};

}  // namespace tls1
