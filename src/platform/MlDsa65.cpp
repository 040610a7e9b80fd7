#include "platform/MlDsa65.h"
#include "platform/MlDsa65Detail.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick::platform::MlDsa65 {

namespace detail {

std::int64_t reduce(std::int64_t value) {
    const std::int64_t r = value % q;
    return r < 0 ? r + q : r;
}

std::int64_t power(std::int64_t base, unsigned exponent) {
    std::int64_t result = 1;
    base = reduce(base);
    while (exponent != 0) {
        if ((exponent & 1U) != 0)
            result = result * base % q;
        base = base * base % q;
        exponent >>= 1U;
    }
    return result;
}

// zetas[m] = 1753^BitRev8(m) mod q.
const std::array<std::int64_t, n> &zetas() {
    static const std::array<std::int64_t, n> table = [] {
        std::array<std::int64_t, n> values{};
        for (unsigned m = 0; m < n; ++m) {
            unsigned reversed = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                reversed |= ((m >> bit) & 1U) << (7 - bit);
            values[m] = power(1753, reversed);
        }
        return values;
    }();
    return table;
}

void ntt(Poly &w) {
    const auto &zeta = zetas();
    int m = 0;
    for (int len = 128; len >= 1; len /= 2) {
        for (int start = 0; start < n; start += 2 * len) {
            const std::int64_t z = zeta[++m];
            for (int j = start; j < start + len; ++j) {
                const std::int64_t t = z * w[j + len] % q;
                w[j + len] = reduce(w[j] - t);
                w[j] = reduce(w[j] + t);
            }
        }
    }
}

void inverseNtt(Poly &w) {
    const auto &zeta = zetas();
    int m = n;
    for (int len = 1; len < n; len *= 2) {
        for (int start = 0; start < n; start += 2 * len) {
            const std::int64_t z = q - zeta[--m];
            for (int j = start; j < start + len; ++j) {
                const std::int64_t t = w[j];
                w[j] = reduce(t + w[j + len]);
                w[j + len] = reduce(t - w[j + len]) * z % q;
            }
        }
    }
    constexpr std::int64_t f = 8347681; // 256^-1 mod q
    for (auto &coefficient : w)
        coefficient = coefficient * f % q;
}

// One SHAKE output of `length` bytes. OpenSSL 3.0 cannot squeeze in steps, so callers that run out ask
// again for a longer output of the same input (whose prefix is the same bytes).
std::vector<unsigned char> shake(const EVP_MD *md, const QByteArray &input, std::size_t length) {
    std::vector<unsigned char> out(length);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), input.constData(), static_cast<std::size_t>(input.size())) != 1 ||
        EVP_DigestFinalXOF(context.get(), out.data(), length) != 1)
        return {};
    return out;
}

// A byte stream over SHAKE that derives a longer output when it runs dry.
class XofReader {
public:
    XofReader(const EVP_MD *md, QByteArray input, std::size_t initial)
        : md_(md)
        , input_(std::move(input))
        , bytes_(shake(md_, input_, initial)) {}

    std::optional<unsigned char> next() {
        if (position_ >= bytes_.size()) {
            if (bytes_.empty() || bytes_.size() > (std::size_t{1} << 20))
                return std::nullopt;
            bytes_ = shake(md_, input_, bytes_.size() * 2);
            if (position_ >= bytes_.size())
                return std::nullopt;
        }
        return bytes_[position_++];
    }

private:
    const EVP_MD *md_;
    QByteArray input_;
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

QByteArray shake256(const QByteArray &input, std::size_t length) {
    const auto out = shake(EVP_shake256(), input, length);
    return QByteArray(reinterpret_cast<const char *>(out.data()), static_cast<qsizetype>(out.size()));
}

// Little-endian bit stream, as BitsToBytes / BytesToBits order it.
std::uint32_t bitsAt(const unsigned char *bytes, std::size_t bitOffset, int width) {
    std::uint32_t value = 0;
    for (int bit = 0; bit < width; ++bit) {
        const std::size_t at = bitOffset + static_cast<std::size_t>(bit);
        value |= static_cast<std::uint32_t>((bytes[at / 8] >> (at % 8)) & 1U) << bit;
    }
    return value;
}

std::optional<Poly> rejectionNttPoly(const QByteArray &seed) {
    XofReader reader(EVP_shake128(), seed, 168 * 5);
    Poly a{};
    int j = 0;
    while (j < n) {
        const auto b0 = reader.next();
        const auto b1 = reader.next();
        const auto b2 = reader.next();
        if (!b0 || !b1 || !b2)
            return std::nullopt;
        const std::int64_t z = (std::int64_t{*b2 & 0x7F} << 16) | (std::int64_t{*b1} << 8) | *b0;
        if (z < q)
            a[j++] = z;
    }
    return a;
}

std::optional<Poly> sampleInBall(const QByteArray &challenge) {
    XofReader reader(EVP_shake256(), challenge, 136);
    std::uint64_t signs = 0;
    for (int i = 0; i < 8; ++i) {
        const auto byte = reader.next();
        if (!byte)
            return std::nullopt;
        signs |= std::uint64_t{*byte} << (8 * i);
    }
    Poly c{};
    for (int i = n - tau; i < n; ++i) {
        std::optional<unsigned char> j;
        do {
            j = reader.next();
            if (!j)
                return std::nullopt;
        } while (*j > i);
        c[i] = c[*j];
        c[*j] = ((signs >> (i + tau - n)) & 1U) != 0 ? q - 1 : 1;
    }
    return c;
}

// (r1, r0) with r0 in (-gamma2, gamma2].
std::pair<std::int64_t, std::int64_t> decompose(std::int64_t r) {
    const std::int64_t plus = reduce(r);
    std::int64_t r0 = plus % (2 * gamma2);
    if (r0 > gamma2)
        r0 -= 2 * gamma2;
    if (plus - r0 == q - 1)
        return {0, r0 - 1};
    return {(plus - r0) / (2 * gamma2), r0};
}

std::int64_t useHint(bool hint, std::int64_t r) {
    constexpr std::int64_t m = (q - 1) / (2 * gamma2);
    const auto [r1, r0] = decompose(r);
    if (hint && r0 > 0)
        return (r1 + 1) % m;
    if (hint)
        return (r1 - 1 + m) % m;
    return r1;
}

// HintBitUnpack: none for a non-canonical encoding.
std::optional<std::array<std::array<bool, n>, k>> unpackHints(const unsigned char *y) {
    std::array<std::array<bool, n>, k> h{};
    int index = 0;
    for (int i = 0; i < k; ++i) {
        const int end = y[omega + i];
        if (end < index || end > omega)
            return std::nullopt;
        const int first = index;
        while (index < end) {
            if (index > first && y[index - 1] >= y[index])
                return std::nullopt;
            h[i][y[index]] = true;
            ++index;
        }
    }
    for (int i = index; i < omega; ++i) {
        if (y[i] != 0)
            return std::nullopt;
    }
    return h;
}

} // namespace detail

using namespace detail;

bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature,
            const QByteArray &context) {
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize || context.size() > maxContextSize)
        return false;
    const auto *pk = reinterpret_cast<const unsigned char *>(publicKey.constData());
    const auto *sig = reinterpret_cast<const unsigned char *>(signature.constData());

    const QByteArray challenge = signature.left(challengeSize);
    std::array<Poly, l> z{};
    for (int i = 0; i < l; ++i) {
        const unsigned char *bytes = sig + challengeSize + i * zBytes;
        for (int j = 0; j < n; ++j) {
            const std::int64_t value = gamma1 - bitsAt(bytes, static_cast<std::size_t>(j) * 20, 20);
            if (std::llabs(value) >= gamma1 - beta)
                return false;
            z[i][j] = reduce(value);
        }
    }
    const auto hints = unpackHints(sig + challengeSize + l * zBytes);
    if (!hints)
        return false;

    QByteArray prefixed;
    prefixed.append('\0').append(static_cast<char>(context.size())).append(context).append(message);
    const QByteArray tr = shake256(publicKey, 64);
    const QByteArray mu = shake256(tr + prefixed, 64);
    if (tr.size() != 64 || mu.size() != 64)
        return false;

    auto c = sampleInBall(challenge);
    if (!c)
        return false;
    ntt(*c);
    for (auto &poly : z)
        ntt(poly);

    const QByteArray rho = publicKey.left(32);
    QByteArray w1Encoded(k * n / 2, '\0');
    for (int r = 0; r < k; ++r) {
        Poly t1{};
        for (int j = 0; j < n; ++j)
            t1[j] = std::int64_t{bitsAt(pk + 32 + r * t1Bytes, static_cast<std::size_t>(j) * 10, 10)} << d;
        ntt(t1);
        Poly w{};
        for (int s = 0; s < l; ++s) {
            QByteArray seed = rho;
            seed.append(static_cast<char>(s)).append(static_cast<char>(r));
            const auto a = rejectionNttPoly(seed);
            if (!a)
                return false;
            for (int j = 0; j < n; ++j)
                w[j] = (w[j] + (*a)[j] * z[s][j]) % q;
        }
        for (int j = 0; j < n; ++j)
            w[j] = reduce(w[j] - (*c)[j] * t1[j] % q);
        inverseNtt(w);
        for (int j = 0; j < n; j += 2) {
            const auto low = useHint((*hints)[r][j], w[j]);
            const auto high = useHint((*hints)[r][j + 1], w[j + 1]);
            w1Encoded[r * n / 2 + j / 2] = static_cast<char>(low | (high << 4));
        }
    }
    return shake256(mu + w1Encoded, challengeSize) == challenge;
}

} // namespace tarnwick::platform::MlDsa65
