#include "host/subject_alt_names.h"

#include <sstream>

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

}  // namespace

std::string subjectAltNames(const SystemInfo& host) {
    std::stringstream text;
    writeEntry(text, "DNS", host.hostName);
    for (const std::string& address : host.addresses) writeEntry(text, "IP", address);
    return text.str();
}

bool isPlainHostName(const std::string& hostName) {
    for (const char byte : hostName) {
        if (!isPlainByte(byte)) return false;
    }
    return true;
}

GeneralNamesHandle subjectAltNameValues(const SystemInfo& host) {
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
    return names;
}

}  // namespace tls1
