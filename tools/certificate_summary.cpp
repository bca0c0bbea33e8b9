#include "certificate_summary.h"

#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tls1 {
namespace tool {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Remaining days, rounded to one decimal so that a fresh year-long certificate reads 365.0.
double remainingDays(std::chrono::seconds remaining) {
    return std::round(static_cast<double>(remaining.count()) / kSecondsPerDay * 10.0) / 10.0;
}

}  // namespace

std::string summaryText(const ICertificate& certificate) {
    const std::chrono::seconds remaining = certificate.remainingValidity();
    const std::string privateKey = certificate.privateKeyPath().string();
    std::ostringstream text;
    text << "certificate:  " << certificate.certificatePath().string() << "\n"
         << "private key:  " << (privateKey.empty() ? "(not given)" : privateKey) << "\n"
         << "fingerprint:  " << certificate.fingerprint() << "\n"
         << "valid:        " << (certificate.isValid() ? "yes" : "no") << "\n"
         << "remaining:    " << remaining.count() << " s (" << std::fixed << std::setprecision(1)
         << remainingDays(remaining) << " days)\n";
    return text.str();
}

std::string summaryJson(const ICertificate& certificate) {
    const std::string privateKey = certificate.privateKeyPath().string();
    const std::chrono::seconds remaining = certificate.remainingValidity();
    nlohmann::ordered_json summary;
    summary["certificate"] = certificate.certificatePath().string();
    summary["privateKey"] =
        privateKey.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(privateKey);
    summary["fingerprint"] = certificate.fingerprint();
    summary["valid"] = certificate.isValid();
    summary["remainingSeconds"] = remaining.count();
    summary["remainingDays"] = remainingDays(remaining);
    // Paths are bytes; one that is not UTF-8 is shown with U+FFFD rather than breaking the JSON.
    return summary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tool
}  // namespace tls1
