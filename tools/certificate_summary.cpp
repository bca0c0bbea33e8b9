/*
 * Gathers what is known of one certificate into an Inspection and renders it as aligned text or as
 * JSON. inspect fills that record from two sources, the certificate object and a parse of its PEM
 * text, and both renderers then only read it. The text form passes paths, subject, issuer and
 * alternative names through printable, while summaryJson stores them raw and leaves the escaping
 * to jsonLine.
 */
#include "certificate_summary.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "printable_text.h"

namespace tls1 {
namespace tool {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

nlohmann::ordered_json pathOrNull(const std::string& path) {
    return path.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(path);
}

}  // namespace

std::string listedText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += (text.empty() ? "" : ", ") + printable(entry);
    return text.empty() ? "(none)" : text;
}

Inspection inspect(const ICertificate& certificate, const std::string& privateKeyFile) {
    Inspection inspection;
    inspection.certificateFile = certificate.certificatePath().string();
    inspection.privateKeyFile =
        privateKeyFile.empty() ? certificate.privateKeyPath().string() : privateKeyFile;
    inspection.fingerprint = certificate.fingerprint();
    inspection.valid = certificate.isValid();
    inspection.remaining = certificate.remainingValidity();
    const X509Handle parsed = parseCertificatePem(certificate.toPem());
    // When the parse gives no handle, facts keeps its defaults and the rest of the record still
    // stands.
    if (parsed) inspection.facts = readFacts(parsed.get());
    return inspection;
}

double remainingDays(std::chrono::seconds remaining) {
    // Whole tenths, cut towards zero in integers, so no binary fraction can round up.
    const std::int64_t tenths = remaining.count() * 10 / kSecondsPerDay;
    // For 129599 s, 1295990 / 86400 gives 14 tenths, so 1.4; dividing before multiplying would
    // leave whole days only.
    return static_cast<double>(tenths) / 10.0;
}

std::string validityText(const Inspection& inspection) {
    if (inspection.valid) return "yes";
    // notYetValid is consulted only once valid is false; without it the answer falls back to
    // expired.
    return inspection.facts.notYetValid ? "no (not yet valid)" : "no (expired)";
}

std::string summaryText(const Inspection& inspection) {
    const CertificateFacts& facts = inspection.facts;
    std::ostringstream text;
    const auto line = [&text](const char* label, const std::string& value) {
        // setw pads only the next item written, so label and colon are joined first. The longest
        // label, "sha256 fingerprint:", has 19 characters, which leaves two spaces before its
        // value.
        text << std::left << std::setw(21) << (std::string(label) + ":") << value << "\n";
    };
    std::ostringstream remaining;
    // fixed keeps the decimal of a whole number: 86400 s reads "86400 s (1.0 days)".
    remaining << inspection.remaining.count() << " s (" << std::fixed << std::setprecision(1)
              << remainingDays(inspection.remaining) << " days)";
    line("certificate", inspection.certificateFile.empty() ? "(standard input)"
                                                           : printable(inspection.certificateFile));
    line("private key",
         inspection.privateKeyFile.empty() ? "(not given)" : printable(inspection.privateKeyFile));
    line("subject", printable(facts.subject));
    line("issuer", printable(facts.issuer));
    line("serial", facts.serial);
    line("not before", facts.notBefore);
    line("not after", facts.notAfter);
    line("valid", validityText(inspection));
    line("remaining", remaining.str());
    line("alt names", listedText(facts.altNames));
    line("public key", facts.keyType + " " + std::to_string(facts.keyBits) + " bits");
    line("CA", facts.isCa ? "yes" : "no");
    line("fingerprint", inspection.fingerprint);
    line("sha256 fingerprint", facts.sha256Fingerprint);
    line("spki pin", facts.spkiPin);
    return text.str();
}

nlohmann::ordered_json summaryJson(const Inspection& inspection) {
    const CertificateFacts& facts = inspection.facts;
    // An ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the output.
    nlohmann::ordered_json summary;
    summary["certificate"] = pathOrNull(inspection.certificateFile);
    summary["privateKey"] = pathOrNull(inspection.privateKeyFile);
    summary["fingerprint"] = inspection.fingerprint;
    summary["valid"] = inspection.valid;
    summary["remainingSeconds"] = inspection.remaining.count();
    summary["remainingDays"] = remainingDays(inspection.remaining);
    summary["subject"] = facts.subject;
    summary["issuer"] = facts.issuer;
    summary["serial"] = facts.serial;
    summary["notBefore"] = facts.notBefore;
    summary["notAfter"] = facts.notAfter;
    summary["subjectAltNames"] = facts.altNames;
    summary["keyType"] = facts.keyType;
    summary["keyBits"] = facts.keyBits;
    summary["isCA"] = facts.isCa;
    summary["sha256Fingerprint"] = facts.sha256Fingerprint;
    summary["spkiPin"] = facts.spkiPin;
    return summary;
}

std::string jsonLine(const nlohmann::ordered_json& object) {
    // Escaping comes after the dump, because backslashes put into the values beforehand would
    // themselves be escaped. Without the replace handler, dump throws on invalid UTF-8.
    return escapeInvisibleInJson(
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace tool
}  // namespace tls1
