// The key file grants access to its owner, SYSTEM and Administrators alone, whatever its folder
// grants; a replaced file takes over the DACL of the one it replaces (a key's narrowed); a file
// held open without write sharing fails the generation and leaves the old pair; and no file the
// library opens is inherited by a child process.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <share.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/access_rules_win.h"
#include "files/certificate_files.h"
#include "files/readable_file.h"
#include "files/target_directory.h"
#include "generation_checks.h"
#include "open_files.h"
#include "platform.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

// The SID of a well-known account, as bytes.
std::string wellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::string sid(SECURITY_MAX_SID_SIZE, '\0');
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!CreateWellKnownSid(type, nullptr, &sid[0], &size)) throw std::runtime_error("sid");
    sid.resize(size);
    return sid;
}

std::string sidBytes(PSID sid) {
    return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

std::string currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("t");
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    const BOOL read = GetTokenInformation(token, TokenUser, &buffer[0], size, &size);
    CloseHandle(token);
    if (!read) throw std::runtime_error("token");
    return sidBytes(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid);
}

struct Access {
    bool isProtected = false;
    std::vector<std::string> allowed;  // SIDs of the allowing entries
    int otherEntries = 0;              // entries of any other kind
};

Access accessOf(const boost::filesystem::path& path) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
        throw std::runtime_error("no security information");
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    Access access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.isProtected = (control & SE_DACL_PROTECTED) != 0;
    if (acl == nullptr) {
        ++access.otherEntries;  // no DACL at all: everyone has full access
        return access;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(acl, i, &entry);
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            access.allowed.push_back(sidBytes(&allowed->SidStart));
        } else {
            ++access.otherEntries;
        }
    }
    return access;
}

TEST(WindowsKeyFile, GrantsItsOwnerSystemAndAdministratorsAlone) {
    const test::TemporaryDirectory directory;
    const X509Handle certificate = test::makeCertificate();
    const RSA* const key = EVP_PKEY_get0_RSA(test::sharedRsaKey());
    const std::vector<std::string> expected = {currentUserSid(), wellKnownSid(WinLocalSystemSid),
                                               wellKnownSid(WinBuiltinAdministratorsSid)};
    // New, and over a key file that took its folder's access rules.
    for (const char* name : {"new", "replaced"}) {
        SCOPED_TRACE(name);
        const boost::filesystem::path keyPath = directory / (std::string(name) + ".key");
        if (std::string(name) == "replaced") test::writeFile(keyPath, "old key\n");
        writeCertificateFiles(directory / (std::string(name) + ".crt"), keyPath, certificate.get(),
                              key);
        const Access access = accessOf(keyPath);
        // Wine keeps no descriptor of its own: it answers one made from the file's mode bits.
        if (!test::runsUnderWine()) {
            EXPECT_TRUE(access.isProtected) << "the folder's rules are inherited";
        }
        EXPECT_NE(std::find(access.allowed.begin(), access.allowed.end(), expected[0]),
                  access.allowed.end())
            << "the owner has no access";
        for (const std::string& sid : access.allowed) {
            EXPECT_NE(std::find(expected.begin(), expected.end(), sid), expected.end())
                << "access for another account";
        }
        EXPECT_EQ(access.otherEntries, 0);
    }
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string sidText(const std::string& sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<char*>(sid.data()), &text))
        throw std::runtime_error("s");
    const std::unique_ptr<void, LocalFreeDeleter> owned(text);
    return std::string(text, text + wcslen(text));
}

// A security descriptor from SDDL text, as the bytes of its self-relative form.
std::string descriptorFrom(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        throw std::runtime_error("not SDDL");
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    return std::string(static_cast<const char*>(descriptor),
                       GetSecurityDescriptorLength(descriptor));
}

// The DACL of the descriptor as SDDL text; "" for none.
std::string daclText(const std::string& descriptor) {
    if (descriptor.empty()) return {};
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            const_cast<char*>(descriptor.data()), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
        throw std::runtime_error("no SDDL");
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(text);
    return std::string(text, text + wcslen(text));
}

// What a replacing file takes of the old file's DACL: the certificate all of it, the key its
// own entries (none the folder gave) less any grant to everyone, always protected; nothing (the
// rules it was created with) where that leaves the key no grant at all.
TEST(WindowsAccessRules, ReplacingFileTakesTheOldDaclAKeysNarrowed) {
    const std::wstring user = wide(sidText(currentUserSid()));
    const std::wstring own = L"(A;;FA;;;" + user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
    struct Case {
        const char* what;
        TakenRules rules;
        std::wstring old;
        std::wstring taken;  // empty: the file keeps its own
    };
    const std::vector<Case> cases = {
        {"the library's key, with a service's read", TakenRules::narrowedKey,
         L"D:P" + own + L"(A;;FR;;;NS)", L"D:P" + own + L"(A;;FR;;;NS)"},
        {"a key that also inherits the folder's", TakenRules::narrowedKey,
         L"D:AI(A;;FR;;;NS)(A;ID;FA;;;SY)(A;ID;FR;;;BU)", L"D:P(A;;FR;;;NS)"},
        {"a key open to everyone", TakenRules::narrowedKey,
         L"D:P(D;;FW;;;NS)(A;;FR;;;WD)(A;;FR;;;AU)(A;;FR;;;BU)(A;;FR;;;BG)(A;;FR;;;AN)" + own,
         L"D:P(D;;FW;;;NS)" + own},
        {"a key with the folder's rules alone", TakenRules::narrowedKey,
         L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;" + user + L")", L""},
        {"a key that only denies", TakenRules::narrowedKey, L"D:P(D;;FA;;;BG)", L""},
        {"a key open to all, without a DACL", TakenRules::narrowedKey, L"D:NO_ACCESS_CONTROL", L""},
        {"a certificate", TakenRules::asTheyWere, L"D:AI(A;;FR;;;NS)(A;ID;FA;;;SY)(A;ID;FR;;;BU)",
         L"D:AI(A;;FR;;;NS)(A;ID;FA;;;SY)(A;ID;FR;;;BU)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = c.taken.empty() ? "" : daclText(descriptorFrom(c.taken));
        EXPECT_EQ(daclText(takenDacl(descriptorFrom(c.old), c.rules)), expected);
    }
}

// Sets the file's DACL as an administrator would (icacls); SetFileSecurityW, which Wine maps
// onto the file's mode bits.
void setDacl(const boost::filesystem::path& path, const std::wstring& sddl) {
    std::string descriptor = descriptorFrom(sddl);
    if (!SetFileSecurityW(path.c_str(),
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          &descriptor[0])) {
        throw std::runtime_error("cannot set the DACL of " + path.string());
    }
}

std::set<std::string> allowedAccounts(const boost::filesystem::path& path) {
    const Access access = accessOf(path);
    std::set<std::string> accounts;
    for (const std::string& sid : access.allowed) accounts.insert(sidText(sid));
    return accounts;
}

// Writes a pair over an old one whose file `name` has the DACL given.
void writeOverDacl(const test::TemporaryDirectory& directory, const std::string& name,
                   const std::wstring& sddl) {
    test::writeFile(directory / "host.crt", "old certificate\n");
    test::writeFile(directory / "host.key", "old key\n");
    setDacl(directory / name, sddl);
    const X509Handle certificate = test::makeCertificate();
    writeCertificateFiles(directory / "host.crt", directory / "host.key", certificate.get(),
                          EVP_PKEY_get0_RSA(test::sharedRsaKey()));
}

// A certificate whose DACL grants its owner and SYSTEM alone keeps that, not the folder's rules.
// Wine answers a DACL made from the mode bits, which it sets from the DACL given: it shows too.
TEST(WindowsAccessRules, ReplacedCertificateKeepsItsDacl) {
    const test::TemporaryDirectory directory;
    const std::string user = sidText(currentUserSid());
    writeOverDacl(directory, "host.crt", L"D:P(A;;FA;;;" + wide(user) + L")(A;;FA;;;SY)");
    EXPECT_EQ(allowedAccounts(directory / "host.crt"),
              (std::set<std::string>{user, sidText(wellKnownSid(WinLocalSystemSid))}));
    EXPECT_EQ(test::accessBeyondOwner(directory / "host.key"), "");
}

// An entry an administrator gave a service account on the key (icacls host.key /grant
// "NT SERVICE\web":R) is on the key that replaces it; a grant to everyone is not.
TEST(WindowsAccessRules, ReplacedKeyKeepsAServiceAccountsEntry) {
    TLS1_SKIP_UNDER_WINE("Wine keeps no DACL of a file: it answers one made from the mode bits");
    const test::TemporaryDirectory directory;
    const std::string user = sidText(currentUserSid());
    writeOverDacl(
        directory, "host.key",
        L"D:P(A;;FA;;;" + wide(user) + L")(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;NS)(A;;FR;;;WD)");
    const Access access = accessOf(directory / "host.key");
    EXPECT_TRUE(access.isProtected);
    EXPECT_EQ(allowedAccounts(directory / "host.key"),
              (std::set<std::string>{user, sidText(wellKnownSid(WinLocalSystemSid)),
                                     sidText(wellKnownSid(WinBuiltinAdministratorsSid)),
                                     sidText(wellKnownSid(WinNetworkServiceSid))}));
}

// A program holding a file of the pair open without sharing writes: it can be neither replaced
// nor rewritten, so the generation fails at that file and the old pair stays as it was.
TEST(WindowsHeldFile, OpenWithoutWriteSharingFailsAndLeavesTheOldPair) {
    const X509Handle certificate = test::makeCertificate();
    const RSA* const key = EVP_PKEY_get0_RSA(test::sharedRsaKey());
    for (const char* held : {".crt", ".key"}) {
        SCOPED_TRACE(held);
        const test::TemporaryDirectory directory;
        test::writeFile(directory / "host.crt", "old certificate\n");
        test::writeFile(directory / "host.key", "old key\n");
        int descriptor = -1;
        ASSERT_EQ(_wsopen_s(&descriptor, (directory / (std::string("host") + held)).c_str(),
                            _O_RDONLY | _O_BINARY, _SH_DENYWR, 0),
                  0);
        std::string message;
        try {
            writeCertificateFiles(directory / "host.crt", directory / "host.key", certificate.get(),
                                  key);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        _close(descriptor);
        EXPECT_EQ(message, std::string(held) == ".crt" ? "Failed to create certificate file."
                                                       : "Failed to create private key file.");
        EXPECT_EQ(test::readFile(directory / "host.crt"), "old certificate\n");
        EXPECT_EQ(test::readFile(directory / "host.key"), "old key\n");
        EXPECT_EQ(test::entriesOf(directory.path()),
                  (std::set<std::string>{"host.crt", "host.key"}));
    }
}

// The certificate held open by a reader (fopen "rb", no delete sharing), so that the pair can
// only be rewritten in place, beside a key with the folder's rules: rewriting it in place would
// leave rules a replacing key drops, so the generation fails and the old pair stays.
TEST(WindowsHeldFile, KeyWhoseRulesWouldNarrowIsNotRewrittenInPlace) {
    const test::TemporaryDirectory directory;
    test::writeFile(directory / "host.crt", "old certificate\n");
    test::writeFile(directory / "host.key", "old key\n");
    const test::HeldFile reader(directory / "host.crt");
    std::string message;
    try {
        writeCertificateFiles(directory / "host.crt", directory / "host.key",
                              test::makeCertificate().get(),
                              EVP_PKEY_get0_RSA(test::sharedRsaKey()));
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    EXPECT_EQ(message,
              "Failed to create private key file: it can only be rewritten in place, and its "
              "access would narrow, so whoever opened it before could read the new key through "
              "that file. Make the directory writable, or narrow the key's access first.");
    EXPECT_EQ(test::readFile(directory / "host.crt"), "old certificate\n");
    EXPECT_EQ(test::readFile(directory / "host.key"), "old key\n");
    EXPECT_EQ(test::entriesOf(directory.path()), (std::set<std::string>{"host.crt", "host.key"}));
}

bool inheritable(int descriptor) {
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (!GetHandleInformation(handle, &flags)) throw std::runtime_error("no handle information");
    return (flags & HANDLE_FLAG_INHERIT) != 0;
}

TEST(WindowsHandles, NoFileTheLibraryOpensIsInheritable) {
    const test::TemporaryDirectory directory;
    test::writeFile(directory / "readable.pem", "text\n");
    const ReadableFile file = openFileForReading(directory / "readable.pem");
    ASSERT_TRUE(file);
    EXPECT_FALSE(inheritable(_fileno(file.get())));

    const TargetDirectory target(directory.path());
    ASSERT_TRUE(target.opened());
    for (const NewFileAccess access : {NewFileAccess::umaskMode, NewFileAccess::ownerOnly}) {
        bool denied = false;
        const FileName name = access == NewFileAccess::umaskMode ? L"usual" : L"owner-only";
        const FileDescriptor created = target.createFile(name, access, denied);
        ASSERT_TRUE(created);
        EXPECT_FALSE(inheritable(created.get()));
    }
    const FileDescriptor existing = target.openForWriting(L"usual");
    ASSERT_TRUE(existing);
    EXPECT_FALSE(inheritable(existing.get()));
}

// While a pair is written into it, the folder cannot be moved away (and another put at its name).
TEST(WindowsFolder, CannotBeMovedWhileOpenForAPair) {
    TLS1_SKIP_UNDER_WINE("Wine moves a folder held open without FILE_SHARE_DELETE");
    const test::TemporaryDirectory parent;
    const boost::filesystem::path folder = parent / "pair";
    boost::filesystem::create_directory(folder);
    {
        const TargetDirectory target(folder);
        ASSERT_TRUE(target.opened());
        EXPECT_FALSE(MoveFileW(folder.c_str(), (parent / "moved").c_str()));
    }
    EXPECT_TRUE(MoveFileW(folder.c_str(), (parent / "moved").c_str()));
}

}  // namespace
}  // namespace tls1
