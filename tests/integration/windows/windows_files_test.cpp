// The key file grants access to its owner, SYSTEM and Administrators alone, whatever its folder
// grants, and no file the library opens is inherited by a child process.
#include <windows.h>

#include <aclapi.h>
#include <io.h>

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "files/certificate_files.h"
#include "files/readable_file.h"
#include "files/target_directory.h"
#include "platform.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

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

bool inheritable(int descriptor) {
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (!GetHandleInformation(handle, &flags)) throw std::runtime_error("no handle information");
    return (flags & HANDLE_FLAG_INHERIT) != 0;
}

TEST(WindowsHandles, NoFileTheLibraryOpensIsInheritable) {
    const test::TemporaryDirectory directory;
    test::writeFile(directory / "readable.pem", "text\n");
    std::FILE* const file = openFileForReading(directory / "readable.pem");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(inheritable(_fileno(file)));
    std::fclose(file);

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
