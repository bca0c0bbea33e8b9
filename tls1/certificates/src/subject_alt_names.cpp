/*
 * Builds the text by sending every entry through one helper that places the separators.
 */
#include "subject_alt_names.h"

#include <sstream>

namespace tls1 {
namespace {

void writeEntry(std::stringstream& text, const char* type, const std::string& value) {
    // The write position is 0 only before the first entry.
    if (text.tellp() > 0) text << ",";
    text << type << ":" << value;
}

}  // namespace

std::string subjectAltNames(const SystemInfo& host) {
    std::stringstream text;
    writeEntry(text, "DNS", host.hostName);
    for (const std::string& address : host.addresses) writeEntry(text, "IP", address);
    return text.str();
}

}  // namespace tls1
