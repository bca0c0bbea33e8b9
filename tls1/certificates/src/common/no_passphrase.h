// The passphrase callback of every PEM read: it supplies none.
#pragma once

namespace tls1 {

// Without a callback OpenSSL asks for a passphrase on the terminal, or reads the process's
// standard input, when a PEM block is encrypted. The library never does either: an encrypted
// block reads as nothing.
inline int noPassphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) {
    return -1;
}

}  // namespace tls1
