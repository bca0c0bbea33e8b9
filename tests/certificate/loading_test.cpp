// lookup and fromPublicKey: what they accept, the paths they keep, and how they fail.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <openssl/err.h>
#include <boost/filesystem/operations.hpp>

#include "log_capture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

using boost::filesystem::path;

// Writes PEM files into a temporary directory, or passes PEM text directly, and checks what lookup
// and fromPublicKey make of them. A loaded certificate is compared through toPem with the text of
// the certificate the test made, so input in another wrapping must still give the same plain
// block. Small helpers derive the variants (other labels, line ends, padding) from one valid text.
// Failures are driven by tables: each row supplies an unusable input, and one test body checks the
// empty pointer, the log lines and OpenSSL's error queue.
path preferred(path value) {
    value.make_preferred();
    return value;
}

// Different common names make two certificates tell apart which one was loaded.
test::CertificateOptions named(const std::string& commonName) {
    test::CertificateOptions options;
    options.commonName = commonName;
    return options;
}

// Changes the BEGIN and END lines together, since a PEM reader needs both to carry the same label.
// The search includes the closing dashes, so it finds only the exact label CERTIFICATE: with the
// BEGIN line at 0, the 11 characters from position 11 are replaced. Text without that label throws
// rather than letting a test run on unchanged input.
std::string relabelled(std::string text, const std::string& label) {
    for (const std::string edge : {"-----BEGIN ", "-----END "}) {
        const std::size_t at = text.find(edge + "CERTIFICATE-----");
        if (at == std::string::npos) throw std::runtime_error("no PEM label");
        text.replace(at + edge.size(), std::string("CERTIFICATE").size(), label);
    }
    return text;
}

struct LabelCase {
    const char* name;
    std::string (*pem)(X509*);
    // Only text needs a flag, as the test expects a file to load under each label.
    bool acceptedAsText;
};

class PemLabel : public testing::TestWithParam<LabelCase> {};

// Files take every certificate label; text takes CERTIFICATE and X509 CERTIFICATE only.
TEST_P(PemLabel, IsReadFromAFileAndFromText) {
    const test::TemporaryDirectory directory;
    const X509Handle made = test::makeCertificate();
    const std::string pem = GetParam().pem(made.get());
    test::writeFile(directory / "labelled.crt", pem);

    // any.key is never written: the load must succeed without a key file.
    const auto loaded = ICertificate::lookup(directory / "labelled.crt", directory / "any.key");
    ASSERT_NE(loaded, nullptr);
    // The expected text has the plain CERTIFICATE label in each case, so the label that was read
    // must not reappear in the output.
    EXPECT_EQ(loaded->toPem(), test::toPemText(made.get()));

    const auto fromText = ICertificate::fromPublicKey(pem);
    // Comparing the two truth values makes a label that is wrongly accepted fail as well as one
    // wrongly refused.
    EXPECT_EQ(fromText != nullptr, GetParam().acceptedAsText);
    if (fromText) {
        EXPECT_EQ(fromText->toPem(), test::toPemText(made.get()));
    }
}

// The names become part of the test names, where GoogleTest allows no spaces or punctuation, hence
// "X509Certificate" for the label with a space.
INSTANTIATE_TEST_SUITE_P(
    Labels, PemLabel,
    testing::Values(
        LabelCase{"Certificate", [](X509* c) { return test::toPemText(c); }, true},
        LabelCase{"X509Certificate",
                  [](X509* c) { return relabelled(test::toPemText(c), "X509 CERTIFICATE"); }, true},
        LabelCase{"TrustedCertificate",
                  [](X509* c) { return test::toPemText(c, /*trusted=*/true); }, false}),
    [](const testing::TestParamInfo<LabelCase>& testCase) { return testCase.param.name; });

TEST(Lookup, TakesTheFirstOfTwoCertificatesAndSkipsTextBeforeIt) {
    const test::TemporaryDirectory directory;
    const X509Handle first = test::makeCertificate(named("first.example"));
    const X509Handle second = test::makeCertificate(named("second.example"));
    test::writeFile(directory / "two.crt", "Bag Attributes: none\n" + test::toPemText(first.get()) +
                                               test::toPemText(second.get()));

    const auto loaded = ICertificate::lookup(directory / "two.crt", {});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->toPem(), test::toPemText(first.get()));
}

// Expects text with LF ends only; an existing CRLF would become CR CR LF.
std::string withCrlf(const std::string& text) {
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// Both files are read as bytes: a Ctrl-Z (0x1a, the end of a file read as text on Windows) in a
// note before the block is only text, with LF or CRLF line ends.
TEST(Lookup, CtrlZBeforeTheBlockIsReadAsTextOfTheFile) {
    const test::TemporaryDirectory directory;
    const X509Handle made = test::makeCertificate();
    const std::string note = "note \x1a here\n";
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        const auto lineEnds = [crlf](const std::string& text) {
            return crlf ? withCrlf(text) : text;
        };
        test::writeFile(directory / "noted.crt", lineEnds(note + test::toPemText(made.get())));
        test::writeFile(directory / "noted.key",
                        lineEnds(note + test::toPemText(test::sharedRsaKey())));

        const auto loaded = ICertificate::lookup(directory / "noted.crt", directory / "noted.key");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->toPem(), test::toPemText(made.get()));
        // Signing reads the key file, so this also shows that the note before the key block does
        // no harm.
        EXPECT_TRUE(loaded->verify("message", loaded->sign("message")));
    }
}

TEST(Lookup, KeepsBothPathsInPreferredFormWithoutOpeningTheKey) {
    const test::TemporaryDirectory directory;
    const X509Handle made = test::makeCertificate();
    test::writeFile(directory / "host.crt", test::toPemText(made.get()));
    // Written with '/' separators: a Windows build hands them back with its own.
    const path certificateFile(directory.path().generic_string() + "/host.crt");
    // The folder doesn't exist, so a lookup that tried to open the key would have nothing to open.
    const path keyFile(directory.path().generic_string() + "/no-such-folder/host.key");

    const auto loaded = ICertificate::lookup(certificateFile, keyFile);
    ASSERT_NE(loaded, nullptr);
    // The native strings are compared because path equality goes by elements and would hide a
    // difference in separators on Windows.
    EXPECT_EQ(loaded->certificatePath().native(), preferred(certificateFile).native());
    EXPECT_EQ(loaded->privateKeyPath().native(), preferred(keyFile).native());
    EXPECT_FALSE(boost::filesystem::exists(keyFile));
}

TEST(FromPublicKey, MakesAnObjectWithoutPaths) {
    const X509Handle made = test::makeCertificate();
    const auto certificate = ICertificate::fromPublicKey(test::toPemText(made.get()));
    ASSERT_NE(certificate, nullptr);
    EXPECT_TRUE(certificate->isValid());
    EXPECT_TRUE(certificate->certificatePath().empty());
    EXPECT_TRUE(certificate->privateKeyPath().empty());
}

// Both boundary lines are intact, so the reader finds a block and must fail on its content.
const char kDamagedPem[] =
    "-----BEGIN CERTIFICATE-----\nMIIBnotreallyacertificate==\n-----END CERTIFICATE-----\n";

// Half the text keeps the BEGIN line but loses the END line.
std::string truncatedPem() {
    const X509Handle made = test::makeCertificate();
    const std::string text = test::toPemText(made.get());
    return text.substr(0, text.size() / 2);
}

// A certificate file that cannot be read: the path to hand to lookup, made in the directory.
struct UnreadableFile {
    const char* name;
    // A function rather than a path, because the directory exists only once the test runs. It may
    // write a file there or merely name one that is absent.
    std::function<path(const test::TemporaryDirectory&)> make;
};

path writtenFile(const test::TemporaryDirectory& directory, const std::string& text) {
    test::writeFile(directory / "bad.crt", text);
    return directory / "bad.crt";
}

// The most the library reads of a file: a certificate whose block ends within it loads however
// long the file is; one whose block ends past it is not read.
constexpr std::size_t kReadLimit = std::size_t{4} << 20;

// The text must not be longer than size: the unsigned subtraction would wrap to a huge count and
// the string constructor would throw.
std::string paddedTo(const std::string& text, std::size_t size) {
    return text + std::string(size - text.size(), '\n');
}

// Empty lines before the text, so that it ends `size` bytes into the file.
std::string endingAt(const std::string& text, std::size_t size) {
    return std::string(size - text.size(), '\n') + text;
}

TEST(Lookup, ReadsTheCertificateAtTheStartOfAFileOfAnySize) {
    const X509Handle made = test::makeCertificate();
    const std::string text = test::toPemText(made.get());
    // The bound is 4194304 bytes. The second file has 5242880, and the third ends its block on the
    // last byte that is read. In the fourth the certificate comes first, so the 0xff bytes after
    // it must not matter even where they lie within the bound.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {{"up to the bound", paddedTo(text, kReadLimit)},
                 {"a mebibyte past the bound", paddedTo(text, kReadLimit + (1u << 20))},
                 {"its block ending at the bound", endingAt(text, kReadLimit)},
                 {"followed by garbage", text + std::string(kReadLimit, '\xff')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TemporaryDirectory directory;
        const path file = writtenFile(directory, c.content);
        const auto certificate = ICertificate::lookup(file, directory / "bad.key");
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(certificate->toPem(), text);
    }
}

class LookupFailure : public testing::TestWithParam<UnreadableFile> {};

TEST_P(LookupFailure, GivesAnEmptyPointerAndOneErrorLine) {
    const test::TemporaryDirectory directory;
    const path file = GetParam().make(directory);
    // Started after the file is made, so that it holds only what lookup logs.
    const test::LogCapture capture;

    EXPECT_EQ(ICertificate::lookup(file, directory / "bad.key"), nullptr);

    const auto lines = capture.lines();
    // Must stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(lines.size(), 1u);
    const test::CapturedLine& line = lines.front();
    EXPECT_EQ(line.level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(line.logger, "tls");
    // The location is the handler's own, in the certificate unit, relative to the top of the
    // project (not the build machine's path), and the same in the message as in the event.
    EXPECT_EQ(line.file, "tls1/certificates/src/certificate/certificate.cpp");
    // The number itself is left open, and the message is then checked against the captured one, so
    // edits to the library that move the line don't break the test.
    EXPECT_GT(line.line, 0);
    EXPECT_EQ(line.message, "Failed to read certificate file, at file: " + line.file + ":" +
                                std::to_string(line.line));
    // What OpenSSL queued while failing to read is not left for a later call to find.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LookupFailure,
    testing::Values(
        UnreadableFile{"Missing", [](const auto& d) { return d / "missing.crt"; }},
        UnreadableFile{"Empty", [](const auto& d) { return writtenFile(d, ""); }},
        UnreadableFile{"Damaged", [](const auto& d) { return writtenFile(d, kDamagedPem); }},
        UnreadableFile{"Truncated", [](const auto& d) { return writtenFile(d, truncatedPem()); }},
        UnreadableFile{
            "KeyOnly",
            [](const auto& d) { return writtenFile(d, test::toPemText(test::sharedRsaKey())); }},
        UnreadableFile{"EndingPastTheReadLimit",
                       [](const auto& d) {
                           // The file has 4194314 bytes. Of the 26 bytes of the end line, line
                           // break included, the last 10 lie past the bound, so the reader sees
                           // just "-----END CERTIFI".
                           const X509Handle made = test::makeCertificate();
                           // The end line is cut in the middle.
                           return writtenFile(
                               d, endingAt(test::toPemText(made.get()), kReadLimit + 10));
                       }},
        UnreadableFile{"BlockNotEndingWithinTheReadLimit",
                       [](const auto& d) {
                           // Each turn adds 65 bytes until the text is longer than 4198400, so no
                           // part of the end line comes within the bound. The 'A's are valid
                           // Base64 characters, so it is the missing end that makes this fail, not
                           // a bad character.
                           std::string text = "-----BEGIN CERTIFICATE-----\n";
                           while (text.size() <= kReadLimit + 4096) {
                               text += std::string(64, 'A') + "\n";
                           }
                           return writtenFile(d, text + "-----END CERTIFICATE-----\n");
                       }},
        UnreadableFile{"Directory", [](const auto& d) { return d.path(); }},
        UnreadableFile{"EmptyPath", [](const auto&) { return path(); }}),
    [](const testing::TestParamInfo<UnreadableFile>& testCase) { return testCase.param.name; });

struct UnusableText {
    const char* name;
    const char* text;
};

class FromPublicKeyFailure : public testing::TestWithParam<UnusableText> {};

// Unlike lookup, a failure here is silent: the caller learns of it only from the empty pointer.
// The error queue must still be left empty.
TEST_P(FromPublicKeyFailure, GivesAnEmptyPointerAndNoLine) {
    const test::LogCapture capture;
    EXPECT_EQ(ICertificate::fromPublicKey(GetParam().text), nullptr);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FromPublicKeyFailure,
    testing::Values(UnusableText{"Empty", ""}, UnusableText{"Garbage", "not a certificate at all"},
                    UnusableText{"Damaged", kDamagedPem},
                    UnusableText{"HeaderOnly", "-----BEGIN CERTIFICATE-----\n"}),
    [](const testing::TestParamInfo<UnusableText>& testCase) { return testCase.param.name; });

// FATAL lies above ERROR, so the line that lookup would log is filtered out. The result must stay
// the empty pointer, with no exception, whether or not the line can be written.
TEST(Lookup, FailsTheSameWayWithTheLogAboveError) {
    const test::TemporaryDirectory directory;
    const test::LogCapture capture;
    const test::LoggerThreshold threshold(log4cplus::FATAL_LOG_LEVEL);
    EXPECT_EQ(ICertificate::lookup(directory / "missing.crt", {}), nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace tls1
