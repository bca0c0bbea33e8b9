/*
 * Builds the data that both sides of the benchmarks share, and proves before any timing that
 * library and raw calls agree on it. The library generates a certificate from a seed and reads it
 * back from its files; the raw side reads the same files and draws the same key again. A
 * disagreement or a missing certificate throws, so a fixture that is returned has passed the
 * checks.
 */
#include "fixture.h"

#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "seeded_random.h"

namespace tls1 {
namespace bench {
namespace {

void expect(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(std::string("library and raw differ: ") + what);
}

}  // namespace

std::unique_ptr<Fixture> makeFixture(unsigned long long seed) {
    auto fixture = std::make_unique<Fixture>();
    fixture->host = lookUpHostIdentity();
    // Restarted directly before generating, so that the key follows from the seed.
    restartRandom(seed);
    // get() waits for the generation to end, since the files it writes are read below.
    fixture->generated = ICertificate::generate("fixture", fixture->directory.path()).get();
    if (!fixture->generated) throw std::runtime_error("the library generated no certificate");
    fixture->certificateFile = fixture->generated->certificatePath();
    fixture->keyFile = fixture->generated->privateKeyPath();
    fixture->certificate = ICertificate::lookup(fixture->certificateFile, fixture->keyFile);
    if (!fixture->certificate) throw std::runtime_error("the library read no certificate");

    // A fixed pattern, 7, 38, 69 and so on modulo 256; as 31 is odd, it repeats only after 256
    // bytes.
    fixture->message.resize(1024);
    for (std::size_t i = 0; i < fixture->message.size(); ++i) {
        fixture->message[i] = static_cast<char>(i * 31 + 7);
    }
    fixture->signature = fixture->certificate->sign(fixture->message);
    // Decoded once here, so the timed raw verify starts from bytes while the library's verify is
    // given the text.
    fixture->signatureBytes = decodeBase64Raw(fixture->signature);
    fixture->pemText = fixture->certificate->toPem();
    fixture->rawCertificate = readCertificateFileRaw(fixture->certificateFile.string());
    fixture->rawKey = readKeyRaw(fixture->keyFile.string());
    // The library's key came from its own search or from a further one, which draws from
    // another stream: the raw side draws the key from the one that gave it.
    const std::string rawBase = (fixture->directory.path() / "raw-fixture").string();
    // Tries the seed itself first, then three derived streams, and stops at the first matching
    // key. A failed try is overwritten, files included; if none matches, the last check below
    // throws.
    for (const std::uint64_t stream : {std::uint64_t{seed}, furtherSearchSeed(seed, 1),
                                       furtherSearchSeed(seed, 2), furtherSearchSeed(seed, 3)}) {
        restartRandom(stream);
        fixture->rawGenerated = generateRaw(fixture->host, rawBase + ".crt", rawBase + ".key");
        // Only 1 means equal; EVP_PKEY_eq also has negative results for keys it cannot compare.
        if (EVP_PKEY_eq(X509_get0_pubkey(fixture->rawGenerated.get()),
                        X509_get0_pubkey(fixture->rawCertificate.get())) == 1) {
            break;
        }
    }

    // RSA PKCS #1 v1.5 signatures have no random part: equal texts mean equal work.
    expect(signRaw(fixture->rawKey.get(), fixture->message) == fixture->signature, "sign");
    expect(fixture->certificate->verify(fixture->message, fixture->signature), "verify");
    expect(verifyRaw(fixture->rawCertificate.get(), fixture->message, fixture->signatureBytes),
           "verify");
    expect(toPemRaw(fixture->rawCertificate.get()) == fixture->pemText, "toPem");
    expect(fingerprintRaw(fixture->rawCertificate.get()) == fixture->certificate->fingerprint(),
           "fingerprint");
    // The benchmarks of the generated object need this: they check the one shared signature
    // against rawGenerated, which succeeds only with the same key.
    expect(EVP_PKEY_eq(X509_get0_pubkey(fixture->rawGenerated.get()),
                       X509_get0_pubkey(fixture->rawCertificate.get())) == 1,
           "the key drawn from one seed");
    return fixture;
}

}  // namespace bench
}  // namespace tls1
