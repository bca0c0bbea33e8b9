// The subjectAltName entries of a generated certificate: the host name, then its addresses.
#pragma once

#include <string>
#include <vector>

#include "host/system_info.h"
#include "openssl_handles.h"
#include "tls1_internal/alt_name.h"

namespace tls1 {

// "DNS:<host name>" followed by ",IP:<address>" for each address, in list order, as OpenSSL's
// extension configuration reads it. Nothing is quoted or checked, so the text is only used for a
// host that isPlainHost() accepts.
std::string subjectAltNames(const SystemInfo& host);

// True when the text form may be used: the host name is plain (isPlainHostName) and every
// address is dotted IPv4 text (digits and dots). Any other value, and any field a SystemInfo may
// gain, goes through subjectAltNameValues.
bool isPlainHost(const SystemInfo& host);

// True when every byte of the name is an ASCII letter or digit, '-', '.' or '_' (also for the
// empty name). Any other byte may be syntax in the configuration text: ',' starts an entry,
// ':' ends a type, '@' names a section, spaces are trimmed, a line break ends the text.
bool isPlainHostName(const std::string& hostName);

// Throws std::runtime_error "Invalid subjectAltName entry: IP:<value>" for an Ip entry that is no
// IPv4 or IPv6 address (its bytes outside printable ASCII shown as \xHH) and "Invalid
// subjectAltName entry: DNS:" for an empty Dns entry.
void checkAltNames(const std::vector<internal::AltName>& altNames);

// The same entries as subjectAltNames(host), made as values rather than text, followed by
// `altNames` (checked as checkAltNames does): a DNS name is held as its bytes, never interpreted.
// The host's addresses are read as IP addresses; null when OpenSSL refuses one, as the text form
// gives no extension then either.
GeneralNamesHandle subjectAltNameValues(const SystemInfo& host,
                                        const std::vector<internal::AltName>& altNames = {});

}  // namespace tls1
