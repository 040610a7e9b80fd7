/*
 * Derives an ML-DSA-65 key pair from a seed and makes signatures with it, the same ones for the
 * same input. The constructor expands the seed, computes the public key and keeps the secret
 * vectors and the matrix in NTT form; sign() only reads that state. Signing draws a mask, derives
 * a challenge from it and starts again with a new mask until all bounds hold. Coefficients are
 * stored reduced modulo q, so centered() is needed wherever a sign or size matters.
 */
#include "MlDsa65TestSigner.h"

#include "platform/MlDsa65Detail.h"

#include <vector>

namespace tarnwick::test {

using namespace platform::MlDsa65::detail;

namespace {

// Bound of the secret coefficients, which lie between -4 and 4.
constexpr int eta = 4;

using Matrix = std::array<std::array<Poly, l>, k>;

// Maps a residue to its representative nearest zero: q - 3 becomes -3.
std::int64_t centered(std::int64_t value) {
    const std::int64_t r = reduce(value);
    return r > q / 2 ? r - q : r;
}

std::int64_t norm(std::int64_t value) {
    const std::int64_t c = centered(value);
    return c < 0 ? -c : c;
}

Matrix expandA(const QByteArray &rho) {
    Matrix a{};
    for (int r = 0; r < k; ++r) {
        for (int s = 0; s < l; ++s) {
            QByteArray seed = rho;
            // The column byte comes before the row byte; a verifier rebuilds the matrix from rho
            // in the same order. The entries are taken to be in NTT form already.
            seed.append(static_cast<char>(s)).append(static_cast<char>(r));
            a[r][s] = rejectionNttPoly(seed).value();
        }
    }
    return a;
}

// Turns each half byte, low half first, into a coefficient: 0 gives 4, 8 gives -4 (stored as q -
// 4), and 9 to 15 are skipped. If the bytes run out, it starts over with twice as many; longer
// SHAKE output begins with the same bytes, so the result does not depend on the first length.
Poly rejectionBoundedPoly(const QByteArray &seed) {
    Poly a{};
    int j = 0;
    for (std::size_t length = 272; j < n; length *= 2) {
        j = 0;
        const QByteArray bytes = shake256(seed, length);
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            for (const int z : {b & 0x0F, b >> 4}) {
                if (z < 9 && j < n)
                    a[j++] = reduce(eta - z);
            }
            if (j == n)
                break;
        }
    }
    return a;
}

// Writes the lowest bit first and only ever sets bits, so the target must be zeroed and long
// enough. Bit offset 10 lands in byte 1, bit 2.
void setBits(QByteArray &out, std::size_t bitOffset, std::uint32_t value, int width) {
    for (int bit = 0; bit < width; ++bit) {
        const std::size_t at = bitOffset + static_cast<std::size_t>(bit);
        if (((value >> bit) & 1U) != 0)
            out[static_cast<qsizetype>(at / 8)] =
                static_cast<char>(out[static_cast<qsizetype>(at / 8)] | (1 << (at % 8)));
    }
}

// A coefficient-wise product, which is a polynomial product only when both factors are in NTT
// form.
Poly multiplied(const Poly &a, const Poly &b) {
    Poly product{};
    for (int j = 0; j < n; ++j)
        product[j] = a[j] * b[j] % q;
    return product;
}

std::int64_t highBits(std::int64_t r) {
    return decompose(r).first;
}
std::int64_t lowBits(std::int64_t r) {
    return decompose(r).second;
}

QByteArray twoBytes(int value) {
    QByteArray bytes;
    bytes.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
    return bytes;
}

} // namespace

// The Hat members are in NTT form, ready for multiplied(); rho is also the first 32 bytes of the
// public key.
struct MlDsa65TestSigner::Key {
    QByteArray publicKey;
    QByteArray rho;
    QByteArray secret; // K
    QByteArray tr;
    std::array<Poly, l> s1Hat{};
    std::array<Poly, k> s2Hat{};
    std::array<Poly, k> t0Hat{};
    Matrix a{};
};

MlDsa65TestSigner::MlDsa65TestSigner(const QByteArray &seed)
    : key_(std::make_unique<Key>()) {
    QByteArray input = seed;
    input.append(static_cast<char>(k)).append(static_cast<char>(l));
    // The 128 bytes split into 32 for rho, 64 for the secret vectors' seed and 32 for K.
    const QByteArray expanded = shake256(input, 128);
    key_->rho = expanded.left(32);
    const QByteArray rhoPrime = expanded.mid(32, 64);
    key_->secret = expanded.mid(96, 32);
    key_->a = expandA(key_->rho);

    std::array<Poly, l> s1{};
    std::array<Poly, k> s2{};
    for (int r = 0; r < l; ++r)
        s1[r] = rejectionBoundedPoly(rhoPrime + twoBytes(r));
    // Counting on from l gives s2 other seeds than s1.
    for (int r = 0; r < k; ++r)
        s2[r] = rejectionBoundedPoly(rhoPrime + twoBytes(r + l));
    for (int r = 0; r < l; ++r) {
        key_->s1Hat[r] = s1[r];
        ntt(key_->s1Hat[r]);
    }
    key_->publicKey = key_->rho;
    key_->publicKey.append(QByteArray(k * t1Bytes, '\0'));
    for (int r = 0; r < k; ++r) {
        key_->s2Hat[r] = s2[r];
        ntt(key_->s2Hat[r]);
        Poly t{};
        for (int s = 0; s < l; ++s) {
            const Poly product = multiplied(key_->a[r][s], key_->s1Hat[s]);
            for (int j = 0; j < n; ++j)
                t[j] = (t[j] + product[j]) % q;
        }
        inverseNtt(t);
        Poly t0{};
        for (int j = 0; j < n; ++j) {
            // Splits t into a high part for the public key and a low part kept secret. With d =
            // 13, 5000 exceeds 4096, so the low part is 5000 - 8192 = -3192 and the high part is
            // 1.
            const std::int64_t plus = reduce(t[j] + s2[r][j]);
            std::int64_t r0 = plus % (1 << d);
            if (r0 > (1 << (d - 1)))
                r0 -= 1 << d;
            t0[j] = reduce(r0);
            setBits(key_->publicKey, static_cast<std::size_t>(32 + r * t1Bytes) * 8 + static_cast<std::size_t>(j) * 10,
                    static_cast<std::uint32_t>((plus - r0) >> d), 10);
        }
        ntt(t0);
        key_->t0Hat[r] = t0;
    }
    // Hashes the finished public key, so it must come after every row is packed.
    key_->tr = shake256(key_->publicKey, 64);
}

MlDsa65TestSigner::~MlDsa65TestSigner() = default;

QByteArray MlDsa65TestSigner::publicKey() const {
    return key_->publicKey;
}

QByteArray MlDsa65TestSigner::sign(const QByteArray &message, const QByteArray &context) const {
    QByteArray prefixed;
    // The context's length takes one byte, so a context may have at most 255.
    prefixed.append('\0').append(static_cast<char>(context.size())).append(context).append(message);
    const QByteArray mu = shake256(key_->tr + prefixed, 64);
    // Fixed zero bytes stand where a random value could go, which makes signing repeatable.
    const QByteArray rhoSecond = shake256(key_->secret + QByteArray(32, '\0') + mu, 64);
    // Each attempt moves on by l, so no mask polynomial is drawn from the same counter twice: with
    // l = 5, 0 to 4, then 5 to 9.
    for (int kappa = 0;; kappa += l) {
        std::array<Poly, l> y{};
        std::array<Poly, l> yHat{};
        for (int r = 0; r < l; ++r) {
            const QByteArray x = shake256(rhoSecond + twoBytes(kappa + r), zBytes);
            const auto *bytes = reinterpret_cast<const unsigned char *>(x.constData());
            for (int j = 0; j < n; ++j)
                y[r][j] = reduce(gamma1 - bitsAt(bytes, static_cast<std::size_t>(j) * 20, 20));
            yHat[r] = y[r];
            ntt(yHat[r]);
        }
        std::array<Poly, k> w{};
        QByteArray w1Encoded(k * n / 2, '\0');
        for (int r = 0; r < k; ++r) {
            for (int s = 0; s < l; ++s) {
                const Poly product = multiplied(key_->a[r][s], yHat[s]);
                for (int j = 0; j < n; ++j)
                    w[r][j] = (w[r][j] + product[j]) % q;
            }
            inverseNtt(w[r]);
            for (int j = 0; j < n; ++j)
                setBits(w1Encoded, static_cast<std::size_t>(r * n + j) * 4,
                        static_cast<std::uint32_t>(highBits(w[r][j])), 4);
        }
        // The challenge depends on the high bits of w, so the mask is fixed before it is known.
        const QByteArray challenge = shake256(mu + w1Encoded, challengeSize);
        Poly cHat = sampleInBall(challenge).value();
        ntt(cHat);

        bool rejected = false;
        std::array<Poly, l> z{};
        for (int r = 0; r < l && !rejected; ++r) {
            Poly cs1 = multiplied(cHat, key_->s1Hat[r]);
            inverseNtt(cs1);
            for (int j = 0; j < n; ++j) {
                z[r][j] = reduce(y[r][j] + cs1[j]);
                // A larger z would let the signature leak something about s1, so the attempt is
                // given up.
                rejected = rejected || norm(z[r][j]) >= gamma1 - beta;
            }
        }
        std::vector<std::pair<int, int>> hints;
        std::array<int, k> hintEnds{};
        for (int r = 0; r < k && !rejected; ++r) {
            Poly cs2 = multiplied(cHat, key_->s2Hat[r]);
            inverseNtt(cs2);
            Poly ct0 = multiplied(cHat, key_->t0Hat[r]);
            inverseNtt(ct0);
            for (int j = 0; j < n && !rejected; ++j) {
                const std::int64_t difference = reduce(w[r][j] - cs2[j]);
                // Small low bits ensure that subtracting cs2 has not changed the high bits the
                // challenge was made from.
                if (norm(lowBits(difference)) >= gamma2 - beta || norm(ct0[j]) >= gamma2) {
                    rejected = true;
                    break;
                }
                // MakeHint(-ct0, w - cs2 + ct0): whether adding -ct0 moves the high bits.
                const std::int64_t withT0 = reduce(difference + ct0[j]);
                // A verifier, lacking t0, can only compute withT0; the hint marks where its high
                // bits differ from the signer's.
                if (highBits(withT0) != highBits(reduce(withT0 - ct0[j])))
                    hints.emplace_back(r, j);
            }
            // A running total, not a count per row: 2, 0 and 3 hints give 2, 2 and 5.
            hintEnds[r] = static_cast<int>(hints.size());
        }
        if (rejected || hints.size() > static_cast<std::size_t>(omega))
            continue;

        QByteArray signature = challenge;
        // Stored as gamma1 - z, which the bound above keeps positive and within 20 bits.
        QByteArray packedZ(l * zBytes, '\0');
        for (int r = 0; r < l; ++r) {
            for (int j = 0; j < n; ++j)
                setBits(packedZ, static_cast<std::size_t>(r * n + j) * 20,
                        static_cast<std::uint32_t>(gamma1 - centered(z[r][j])), 20);
        }
        signature.append(packedZ);
        // The first omega bytes hold the hint positions, with unused ones left zero; the last k
        // hold the row ends.
        QByteArray packedHints(omega + k, '\0');
        for (std::size_t i = 0; i < hints.size(); ++i)
            packedHints[static_cast<qsizetype>(i)] = static_cast<char>(hints[i].second);
        for (int r = 0; r < k; ++r)
            packedHints[omega + r] = static_cast<char>(hintEnds[r]);
        signature.append(packedHints);
        return signature;
    }
}

} // namespace tarnwick::test
