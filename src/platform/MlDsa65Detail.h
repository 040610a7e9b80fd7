#pragma once

// The arithmetic of ML-DSA-65 (FIPS 204) shared by our verifier and the tests' signer. Not for other callers.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace tarnwick::platform::MlDsa65::detail {

inline constexpr std::int64_t q = 8380417;
inline constexpr int n = 256;
inline constexpr int k = 6;
inline constexpr int l = 5;
inline constexpr int d = 13;
inline constexpr int tau = 49;
inline constexpr std::int64_t gamma1 = 1 << 19;
inline constexpr std::int64_t gamma2 = (q - 1) / 32;
inline constexpr std::int64_t beta = 196; // tau * eta, eta = 4
inline constexpr int omega = 55;
inline constexpr int challengeSize = 48; // lambda / 4
inline constexpr int t1Bytes = n * 10 / 8;
inline constexpr int zBytes = n * 20 / 8;

using Poly = std::array<std::int64_t, n>; // coefficients in [0, q)

std::int64_t reduce(std::int64_t value);
void ntt(Poly &w);
void inverseNtt(Poly &w);
QByteArray shake256(const QByteArray &input, std::size_t length);
// Little-endian bit stream, as BitsToBytes / BytesToBits order it.
std::uint32_t bitsAt(const unsigned char *bytes, std::size_t bitOffset, int width);
// RejNTTPoly over SHAKE128 of the seed (rho, column, row).
std::optional<Poly> rejectionNttPoly(const QByteArray &seed);
// SampleInBall over the whole challenge.
std::optional<Poly> sampleInBall(const QByteArray &challenge);
// (r1, r0) with r0 in (-gamma2, gamma2].
std::pair<std::int64_t, std::int64_t> decompose(std::int64_t r);

} // namespace tarnwick::platform::MlDsa65::detail
