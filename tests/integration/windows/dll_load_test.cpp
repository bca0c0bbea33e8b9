// The certificates DLL loaded and unloaded at run time, as an application that loads its
// components on demand does: its static set-up runs at each load, its destruction at each unload.
// This program does not link the DLL; it finds the interface's entry by its exported name.
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

constexpr const wchar_t* kCertificatesDll = L"vesmar_tls_certificates_1.3.dll";

// ICertificate::fromPublicKey under the name the compiler gives it.
constexpr const char* kFromPublicKeyName =
    "_ZN4tls112ICertificate13fromPublicKeyERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
using FromPublicKey = std::unique_ptr<ICertificate> (*)(const std::string&);

struct ModuleDeleter {
    void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

bool isLoaded() { return GetModuleHandleW(kCertificatesDll) != nullptr; }

TEST(DllLoad, WorksAfterEachLoadAndIsGoneAfterEachUnload) {
    const X509Handle made = test::makeCertificate();
    const std::string pemText = test::toPemText(made.get());
    ASSERT_FALSE(isLoaded());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HMODULE module = LoadLibraryW(kCertificatesDll);
        ASSERT_NE(module, nullptr) << "LoadLibrary failed with " << GetLastError();
        // By way of void(*)(), the function type that converts to any other.
        const auto fromPublicKey = reinterpret_cast<FromPublicKey>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, kFromPublicKeyName)));
        ASSERT_NE(fromPublicKey, nullptr);
        {
            const std::unique_ptr<ICertificate> certificate = fromPublicKey(pemText);
            ASSERT_NE(certificate, nullptr);
            EXPECT_EQ(certificate->fingerprint().size(), 59u);
            EXPECT_EQ(fromPublicKey("no certificate here"), nullptr);
        }
        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_FALSE(isLoaded());
    }
}

TEST(DllLoad, ExportsTheInterfaceAndNotTheInternals) {
    const ModuleHandle module(LoadLibraryW(kCertificatesDll));
    ASSERT_NE(module, nullptr) << "LoadLibrary failed with " << GetLastError();
    EXPECT_NE(GetProcAddress(module.get(), kFromPublicKeyName), nullptr);
    // tls1::getSystemInfo() is one of the library's internals.
    EXPECT_EQ(GetProcAddress(module.get(), "_ZN4tls113getSystemInfoEv"), nullptr);
}

}  // namespace
}  // namespace tls1
