// Which store entry belongs to which trusted file. An entry's default name holds the file's base
// name, for an administrator to read, and a tag of its absolute path, so two files of the same
// base name in different directories never share an entry and a file installed again after a
// refresh finds its own.
#pragma once

#include <string>

#include "openssl_handles.h"

namespace tls1 {
namespace tool {

// "web-3f2a9c1b" for /etc/tls1/peers/web.crt: the base name without its last extension, any
// character but letters, digits, '.', '_' and '-' as '_', no '.' or '-' first (the stores' tools
// would take it for an option), then the first 8 hex digits of SHA-256 over the path with its
// directory made absolute and free of links. The file must exist.
std::string defaultEntryName(const std::string& file);

// The entry's name in every store: "tls1-" and GIVEN, or defaultEntryName(FILE) when GIVEN is
// empty. Throws a usage ToolError for a given name the stores' tools could not take.
std::string storeEntryName(const std::string& file, const std::string& given);

// The certificate in PEM text (the first of it, as a store's tool prints it); null when the text
// holds none.
X509Handle certificateFromPem(const std::string& text);

// True when the entry holding `held` is the trusted file's own, an earlier copy of it: the same
// key (a refresh keeps it) or the same subject (the host's certificate fetched anew after a key
// change). False for a null `held`, an entry that holds no certificate.
bool isEarlierCopy(const X509* held, const X509* trusted);

}  // namespace tool
}  // namespace tls1
