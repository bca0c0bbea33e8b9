/*
 * Walks the key file's DACL and gathers a line of text for each entry outside the permitted
 * accounts. The expected owner is the user of the running process, taken from its token, not the
 * owner recorded in the file. An empty result therefore needs both no foreign entry and an entry
 * for that user.
 */
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "generation_checks.h"

namespace tls1 {
namespace test {
namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

std::vector<unsigned char> processUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("t");
    DWORD size = 0;
    // This call is meant to fail: it only stores the needed size, which the second call then uses.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const BOOL read = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) throw std::runtime_error("token");
    // The TOKEN_USER at the front holds a pointer to a SID further on in this same buffer, so the
    // SID lives only as long as the vector.
    return buffer;
}

std::string sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "?";
    // The converted text comes from LocalAlloc, so it is released with LocalFree once copied.
    const std::unique_ptr<void, LocalFreeDeleter> owned(text);
    return std::string(text, text + wcslen(text));  // S-1-... is ASCII
}

}  // namespace

std::string accessBeyondOwner(const boost::filesystem::path& keyFile) {
    std::vector<unsigned char> descriptor(4096);
    DWORD size = 0;
    if (!GetFileSecurityW(keyFile.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                          static_cast<DWORD>(descriptor.size()), &size)) {
        throw std::runtime_error("no security information for " + keyFile.string());
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted);
    // A null DACL grants everything, while one with zero entries grants nothing and ends below as
    // "no access for the owner; ".
    if (!present || acl == nullptr) return "no DACL: everyone has full access";
    std::vector<unsigned char> user = processUser();
    const PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    std::string beyond;
    bool ownerAllowed = false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(acl, i, &entry);
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Other entry types, deny entries included, are reported without reading a SID, since
        // SidStart is taken from the layout of an access-allowed entry.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            beyond += "an entry of type " + std::to_string(header->AceType) + "; ";
            continue;
        }
        const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        if (EqualSid(sid, userSid)) {
            ownerAllowed = true;
        } else if (!IsWellKnownSid(sid, WinLocalSystemSid) &&
                   !IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
            beyond += "access for " + sidText(sid) + "; ";
        }
    }
    if (!ownerAllowed) beyond += "no access for the owner; ";
    return beyond;
}

}  // namespace test
}  // namespace tls1
