#include <windows.h>

#include <sddl.h>

#include <vector>

#include "files/access_rules_win.h"

namespace tls1 {
namespace {

struct HandleCloser {
    void operator()(void* handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The process's user as SDDL text ("S-1-5-21-..."); empty when it cannot be had.
std::wstring currentUserSid() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    const Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid,
                                &text)) {
        return {};
    }
    const LocalMemory owned(text);
    return text;
}

// The accounts a key grants nothing to: everyone, every signed-in or local user, guests and
// anonymous logons, as the mode of a key on POSIX keeps no bit for others.
bool standsForEveryone(PSID sid) {
    for (const WELL_KNOWN_SID_TYPE type : {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid,
                                           WinBuiltinGuestsSid, WinAnonymousSid}) {
        if (IsWellKnownSid(sid, type)) return true;
    }
    return false;
}

// Whether a replacing key takes the entry over: one set on the old key itself (the folder's are
// never a key's), and no grant to everyone. A denying entry only narrows access: it is kept.
bool keyTakesEntry(const ACE_HEADER* entry) {
    if ((entry->AceFlags & INHERITED_ACE) != 0) return false;
    if (entry->AceType == ACCESS_DENIED_ACE_TYPE) return true;
    if (entry->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry);
    return !standsForEveryone(const_cast<DWORD*>(&allowed->SidStart));
}

// The ACL as the only part of a self-relative descriptor, protected from the folder's rules.
std::string protectedDescriptor(PACL acl) {
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return {};
    }
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    std::string selfRelative(size, '\0');
    if (size == 0 || !MakeSelfRelativeSD(&absolute, &selfRelative[0], &size)) return {};
    return selfRelative;
}

}  // namespace

LocalMemory ownerOnlyDescriptor() {
    const std::wstring user = currentUserSid();
    if (user.empty()) return nullptr;
    const std::wstring text = L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return nullptr;
    }
    return LocalMemory(descriptor);
}

std::string daclOf(const boost::filesystem::path& path) {
    const HANDLE opened = CreateFileW(
        path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return {};
    const Handle file(opened);
    DWORD size = 0;
    GetKernelObjectSecurity(opened, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::string descriptor(size, '\0');
    if (size == 0 ||
        !GetKernelObjectSecurity(opened, DACL_SECURITY_INFORMATION, &descriptor[0], size, &size)) {
        return {};
    }
    return descriptor;  // self-relative, as the system gives it
}

std::string takenDacl(const std::string& replaced, TakenRules rules) {
    if (replaced.empty()) return {};
    // Self-relative: its offsets hold wherever its bytes lie.
    const auto descriptor =
        reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(replaced.data()));
    if (!IsValidSecurityDescriptor(descriptor)) return {};
    if (rules == TakenRules::asTheyWere) return replaced;

    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL old = nullptr;
    // No DACL at all would grant everyone everything: nothing for a key to take.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &old, &defaulted) || !present ||
        old == nullptr) {
        return {};
    }
    std::vector<unsigned char> buffer(old->AclSize);
    const auto acl = reinterpret_cast<PACL>(buffer.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION)) return {};
    bool allowsAny = false;
    for (DWORD i = 0; i < old->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(old, i, &entry)) return {};
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (!keyTakesEntry(header)) continue;
        if (!AddAce(acl, ACL_REVISION, MAXDWORD, entry, header->AceSize)) return {};
        allowsAny = allowsAny || header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    }
    // Denials alone would shut out the owner too: the owner-only rules are narrower still.
    if (!allowsAny) return {};
    return protectedDescriptor(acl);
}

bool keyKeepsItsDacl(const std::string& dacl) {
    if (dacl.empty()) return false;
    const auto descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(dacl.data()));
    if (!IsValidSecurityDescriptor(descriptor)) return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present ||
        acl == nullptr) {
        return false;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(acl, i, &entry) || !keyTakesEntry(static_cast<const ACE_HEADER*>(entry))) {
            return false;
        }
    }
    return true;
}

}  // namespace tls1
