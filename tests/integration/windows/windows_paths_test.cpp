// Paths given with forward slashes come back in Windows' preferred form, with backslashes.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

// The path's text with every backslash turned into a forward slash.
boost::filesystem::path withForwardSlashes(const boost::filesystem::path& path) {
    std::wstring text = path.wstring();
    // Works on the wide text, so a name outside the ANSI code page survives the change:
    // C:\Temp\a.crt becomes C:/Temp/a.crt.
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return boost::filesystem::path(text);
}

// Searches the path's native text as stored. The generic form would not do here, since it shows
// every separator as a forward slash on Windows.
bool hasForwardSlash(const boost::filesystem::path& path) {
    return path.wstring().find(L'/') != std::wstring::npos;
}

TEST(WindowsPaths, GenerationIntoAForwardSlashDirectoryGivesBackslashPaths) {
    const test::TemporaryDirectory directory;
    const boost::filesystem::path given = withForwardSlashes(directory.path());
    // Without a forward slash in the input, the checks on the returned paths would pass even if
    // nothing were converted.
    ASSERT_TRUE(hasForwardSlash(given));

    const auto certificate = ICertificate::generate("host", given).get();
    ASSERT_NE(certificate, nullptr);

    EXPECT_FALSE(hasForwardSlash(certificate->certificatePath())) << certificate->certificatePath();
    EXPECT_FALSE(hasForwardSlash(certificate->privateKeyPath())) << certificate->privateKeyPath();
    // Compared as text because path equality goes element by element and treats both kinds of
    // separator alike, so a leftover forward slash would go unnoticed.
    EXPECT_EQ(certificate->certificatePath().wstring(), (directory / "host.crt").wstring());
    EXPECT_EQ(certificate->privateKeyPath().wstring(), (directory / "host.key").wstring());
    EXPECT_TRUE(boost::filesystem::is_regular_file(directory / "host.crt"));
    EXPECT_TRUE(boost::filesystem::is_regular_file(directory / "host.key"));
    // Written in text mode, as PEM files are on Windows.
    EXPECT_NE(test::readFile(directory / "host.crt").find("\r\n"), std::string::npos);
    // The raw bytes hold \r\n, so the comparison with toPem() goes through the text-mode reader
    // instead of readFile.
    EXPECT_EQ(test::readTextFile(directory / "host.crt"), certificate->toPem());
}

// Only a.crt is written. The lookup still has to succeed and report the path of a.key, because a
// missing key file surfaces when signing, not when loading.
TEST(WindowsPaths, LookupOfForwardSlashPathsGivesThemBackWithBackslashes) {
    const test::TemporaryDirectory directory;
    const X509Handle made = test::makeCertificate();
    test::writeFile(directory / "a.crt", test::toPemText(made.get()));

    const auto certificate = ICertificate::lookup(withForwardSlashes(directory / "a.crt"),
                                                  withForwardSlashes(directory / "a.key"));
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->certificatePath().wstring(), (directory / "a.crt").wstring());
    EXPECT_EQ(certificate->privateKeyPath().wstring(), (directory / "a.key").wstring());
}

// A folder name outside the ANSI code page ("Сертификаты", Cyrillic), so only the wide form
// of the path names it.
const wchar_t* const kWideFolderName =
    L"\u0421\u0435\u0440\u0442\u0438\u0444\u0438\u043a\u0430\u0442\u044b";

TEST(WindowsPaths, ACertificateInAFolderWithAWideNameIsReadAndItsKeySigns) {
    const test::TemporaryDirectory temporary;
    // Appending the wide literal keeps the name in UTF-16; a narrow string would pass through a
    // code page that may lack these letters.
    const boost::filesystem::path directory = temporary.path() / kWideFolderName;
    boost::filesystem::create_directory(directory);
    const X509Handle made = test::makeCertificate();
    test::writeFile(directory / "a.crt", test::toPemText(made.get()));
    test::writeFile(directory / "a.key", test::toPemText(test::sharedRsaKey()));

    const auto certificate = ICertificate::lookup(directory / "a.crt", directory / "a.key");
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->certificatePath().wstring(), (directory / "a.crt").wstring());
    // Signing needs the private key, so this shows that a.key is also reached through the wide
    // folder name. The signature verifies because makeCertificate() and a.key share the suite's
    // RSA key.
    EXPECT_TRUE(certificate->verify("message", certificate->sign("message")));
}

TEST(WindowsPaths, GenerationIntoAFolderWithAWideNameWritesAPairThatSigns) {
    const test::TemporaryDirectory temporary;
    const boost::filesystem::path directory = temporary.path() / kWideFolderName;
    boost::filesystem::create_directory(directory);

    const auto certificate = ICertificate::generate("host", directory).get();
    ASSERT_NE(certificate, nullptr);
    EXPECT_TRUE(boost::filesystem::is_regular_file(directory / "host.crt"));
    EXPECT_TRUE(boost::filesystem::is_regular_file(directory / "host.key"));
    EXPECT_TRUE(certificate->verify("message", certificate->sign("message")));
    // A second object built from the files alone: equal fingerprints show that the certificate on
    // disk is the one generate() handed back.
    const auto reloaded = ICertificate::lookup(directory / "host.crt", directory / "host.key");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->fingerprint(), certificate->fingerprint());
}

}  // namespace
}  // namespace tls1
