#include "host/subject_alt_names.h"

#include <cstdio>
#include <list>
#include <sstream>
#include <stdexcept>

#include <openssl/err.h>

namespace tls1 {
namespace {

void writeEntry(std::stringstream& text, const char* type, const std::string& value) {
    if (text.tellp() > 0) text << ",";
    text << type << ":" << value;
}

bool isPlainByte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_';
}

GeneralNameHandle dnsName(const std::string& hostName) {
    Asn1StringHandle value(ASN1_IA5STRING_new());
    GeneralNameHandle name(GENERAL_NAME_new());
    if (!value || !name ||
        ASN1_STRING_set(value.get(), hostName.data(), static_cast<int>(hostName.size())) != 1) {
        return nullptr;
    }
    GENERAL_NAME_set0_value(name.get(), GEN_DNS, value.release());
    return name;
}

// The entry for a caller's name; null when it is none (an Ip value that is no address, an empty
// Dns value), or when memory runs out.
GeneralNameHandle entryOf(const internal::AltName& altName) {
    if (altName.kind == internal::AltName::Kind::Dns) {
        return altName.value.empty() ? nullptr : dnsName(altName.value);
    }
    // a2i_IPADDRESS reads a C string: a zero byte inside would hide the rest of the value.
    if (altName.value.find('\0') != std::string::npos) return nullptr;
    return GeneralNameHandle(
        a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_IPADD, altName.value.c_str(), 0));
}

// The value as printable ASCII for a message: any other byte as \xHH, so that a log line stays
// one line and a zero byte hides nothing.
std::string shownValue(const std::string& value) {
    std::string shown;
    for (const char byte : value) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code < 0x7f) {
            shown += byte;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            shown += escaped;
        }
    }
    return shown;
}

[[noreturn]] void throwInvalid(const internal::AltName& altName) {
    ERR_clear_error();  // what the refused address queued
    const char* type = altName.kind == internal::AltName::Kind::Dns ? "DNS:" : "IP:";
    throw std::runtime_error("Invalid subjectAltName entry: " + std::string(type) +
                             shownValue(altName.value));
}

}  // namespace

std::string subjectAltNames(const SystemInfo& host) {
    std::stringstream text;
    writeEntry(text, "DNS", host.hostName);
    for (const std::string& address : host.addresses) writeEntry(text, "IP", address);
    return text.str();
}

bool isPlainHost(const SystemInfo& host) {
    // The text form checks each field it knows; a field added to SystemInfo must be checked here
    // too, or make every host that has it take the values form.
    static_assert(sizeof(SystemInfo) == sizeof(std::string) + sizeof(std::list<std::string>),
                  "a new field of SystemInfo: check it in isPlainHost or return false for it");
    for (const std::string& address : host.addresses) {
        for (const char byte : address) {
            if ((byte < '0' || byte > '9') && byte != '.') return false;
        }
    }
    return isPlainHostName(host.hostName);
}

bool isPlainHostName(const std::string& hostName) {
    for (const char byte : hostName) {
        if (!isPlainByte(byte)) return false;
    }
    return true;
}

void checkAltNames(const std::vector<internal::AltName>& altNames) {
    for (const internal::AltName& altName : altNames) {
        if (!entryOf(altName)) throwInvalid(altName);
    }
}

GeneralNamesHandle subjectAltNameValues(const SystemInfo& host,
                                        const std::vector<internal::AltName>& altNames) {
    checkAltNames(altNames);
    GeneralNamesHandle names(GENERAL_NAMES_new());
    if (!names) return nullptr;
    GeneralNameHandle hostEntry = dnsName(host.hostName);
    if (!hostEntry || sk_GENERAL_NAME_push(names.get(), hostEntry.get()) == 0) return nullptr;
    static_cast<void>(hostEntry.release());  // the list owns it now
    for (const std::string& address : host.addresses) {
        GeneralNameHandle entry(
            a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_IPADD, address.c_str(), 0));
        if (!entry || sk_GENERAL_NAME_push(names.get(), entry.get()) == 0) return nullptr;
        static_cast<void>(entry.release());  // the list owns it now
    }
    for (const internal::AltName& altName : altNames) {
        GeneralNameHandle entry = entryOf(altName);
        if (!entry || sk_GENERAL_NAME_push(names.get(), entry.get()) == 0) return nullptr;
        static_cast<void>(entry.release());  // the list owns it now
    }
    return names;
}

}  // namespace tls1
