// A seeded random stream that stands in for OpenSSL's generator while the benchmark runs, so
// that both sides of a comparison draw the same bytes: RSA key generation then searches the
// same candidates and does the same work, and a median of library runs can be set beside a
// median of raw runs without the prime search's luck deciding the ratio. OpenSSL's own
// generator is not used while the benchmark runs.
#pragma once

#include <cstdint>

namespace tls1 {
namespace bench {

// Makes OpenSSL draw every random byte of this process from the seeded stream.
void installSeededRandom();

// The library's further key search number `search` (1 to 3) draws from the stream of this seed;
// its own search, and every other thread, from the stream of the seed itself.
std::uint64_t furtherSearchSeed(std::uint64_t seed, int search);

// Restarts the stream at the seed: each thread begins it anew at its next draw, so every
// generation started after this call sees the same bytes in the same order.
void restartRandom(std::uint64_t seed);

}  // namespace bench
}  // namespace tls1
