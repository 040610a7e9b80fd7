#include "saver/RowCompositor.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARNWICK_ROWS_AVX2 1
#endif

namespace tarnwick {

namespace {

// Rows of the destination whose layers are gathered together, so that a row looks only at those near it.
constexpr int bucketRows = 64;

// x · a / 255 on each byte of a pixel, rounded as Qt's raster engine rounds.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

inline quint32 over(quint32 source, quint32 below) {
    const quint32 alpha = source >> 24;
    if (alpha == 255) {
        return source;
    }
    if (alpha == 0) {
        return below;
    }
    return source + byteMul(below, 255 - alpha);
}

#if defined(TARNWICK_ROWS_AVX2)
// x · f / 255 on each 16-bit lane, rounded as byteMul() rounds.
__attribute__((target("avx2"))) inline __m256i multiplyWide(__m256i pixels, __m256i factor) {
    __m256i t = _mm256_mullo_epi16(pixels, factor);
    t = _mm256_add_epi16(t, _mm256_add_epi16(_mm256_srli_epi16(t, 8), _mm256_set1_epi16(0x80)));
    return _mm256_and_si256(_mm256_srli_epi16(t, 8), _mm256_set1_epi16(0xff));
}

// Eight pixels at a time where the processor has AVX2; the rest left for blend().
__attribute__((target("avx2"))) int blendWide(quint32 *row, const quint32 *source, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(-1);
    const __m256i rgb = _mm256_set1_epi32(0x00ffffff);
    const __m256i byteMax = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + i));
        const __m256i alphas = _mm256_srli_epi32(s, 24);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) {
            continue;
        }
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_or_si256(s, rgb), full)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + i));
        __m256i inverse = _mm256_sub_epi32(byteMax, alphas);
        inverse = _mm256_or_si256(inverse, _mm256_slli_epi32(inverse, 16));
        const __m256i low = multiplyWide(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(inverse, inverse));
        const __m256i high = multiplyWide(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(inverse, inverse));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + i), _mm256_add_epi8(s, _mm256_packus_epi16(low, high)));
    }
    return i;
}

const bool hasWide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Premultiplied source over `row`, `count` pixels.
void blend(quint32 *row, const quint32 *source, int count) {
    int i = 0;
#if defined(TARNWICK_ROWS_AVX2)
    if (hasWide) {
        i = blendWide(row, source, count);
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(-1);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i max = _mm_set1_epi16(0xff);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
        const __m128i alphas = _mm_srli_epi32(s, 24);
        // Four clear pixels leave the row as it is; four opaque ones replace it.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xffff) {
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(s, _mm_set1_epi32(0x00ffffff)), full)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        // 255 - alpha in every 16-bit lane of its pixel.
        __m128i inverse = _mm_sub_epi32(_mm_set1_epi32(255), alphas);
        inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
        const __m128i lowInverse = _mm_unpacklo_epi32(inverse, inverse);
        const __m128i highInverse = _mm_unpackhi_epi32(inverse, inverse);
        const auto multiply = [&](__m128i pixels, __m128i factor) {
            __m128i t = _mm_mullo_epi16(pixels, factor);
            t = _mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), half));
            return _mm_and_si128(_mm_srli_epi16(t, 8), max);
        };
        const __m128i low = multiply(_mm_unpacklo_epi8(d, zero), lowInverse);
        const __m128i high = multiply(_mm_unpackhi_epi8(d, zero), highInverse);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), _mm_add_epi8(s, _mm_packus_epi16(low, high)));
    }
#endif
    for (; i < count; ++i) {
        row[i] = over(source[i], row[i]);
    }
}

} // namespace

bool RowCompositor::accepts(const QImage &image) {
    return !image.isNull() && image.depth() == 32 &&
           (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied);
}

bool RowCompositor::compose(QImage &image, const QRect &clip, const std::vector<Layer> &layers) {
    // A shared image would be copied by the first write: the frame would go to the copy.
    if (!accepts(image) || !image.isDetached()) {
        return false;
    }
    const QRect area = clip.intersected(image.rect());
    if (area.isEmpty()) {
        return true;
    }
    // Each usable layer, cut to the area, in the buckets of rows it crosses.
    struct Cut {
        const quint32 *pixels = nullptr; // the source's pixel for the cut's top left, none for a fill
        qsizetype stride = 0;            // in pixels
        QRect target;
        quint32 colour = 0;
        bool opaque = false;
    };
    std::vector<Cut> cuts;
    cuts.reserve(layers.size());
    for (const Layer &layer : layers) {
        Cut cut;
        cut.colour = layer.colour;
        cut.opaque = layer.opaque || (layer.image == nullptr && qAlpha(layer.colour) == 255);
        QRect target = layer.target;
        if (layer.image != nullptr) {
            const QImage &source = *layer.image;
            if (source.format() != QImage::Format_ARGB32_Premultiplied) {
                continue;
            }
            // The target no larger than the image from its source corner.
            const QRect from(layer.source, target.size());
            const QRect within = from.intersected(source.rect());
            target = QRect(target.topLeft() + (within.topLeft() - from.topLeft()), within.size());
            const QRect shown = target.intersected(area);
            if (shown.isEmpty()) {
                continue;
            }
            const QPoint corner = within.topLeft() + (shown.topLeft() - target.topLeft());
            cut.stride = source.bytesPerLine() / 4;
            cut.pixels = reinterpret_cast<const quint32 *>(source.constScanLine(corner.y())) + corner.x();
            target = shown;
        } else {
            target = target.intersected(area);
        }
        if (target.isEmpty()) {
            continue;
        }
        cut.target = target;
        cuts.push_back(cut);
    }
    const int buckets = (area.height() + bucketRows - 1) / bucketRows;
    std::vector<std::vector<const Cut *>> rows(static_cast<std::size_t>(buckets));
    for (const Cut &cut : cuts) {
        const int first = (cut.target.top() - area.top()) / bucketRows;
        const int last = (cut.target.bottom() - area.top()) / bucketRows;
        for (int b = first; b <= last; ++b) {
            rows[std::size_t(b)].push_back(&cut);
        }
    }

    // Fills are copied from a row of their colour: the library's copy writes memory the fastest.
    std::vector<std::pair<quint32, std::vector<quint32>>> fills;
    for (Cut &cut : cuts) {
        if (cut.pixels == nullptr && cut.opaque) {
            auto found = std::find_if(fills.begin(), fills.end(),
                                      [&cut](const auto &each) { return each.first == cut.colour; });
            if (found == fills.end()) {
                fills.emplace_back(cut.colour, std::vector<quint32>(std::size_t(area.width()), cut.colour));
                found = std::prev(fills.end());
            }
            cut.pixels = found->second.data();
            cut.stride = 0;
        }
    }
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    std::vector<const Cut *> spans;
    std::vector<const Cut *> byLeft;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::vector<const Cut *> &near = rows[std::size_t((y - area.top()) / bucketRows)];
        // What lies below the last opaque layer that covers the whole row there is never seen: the row starts
        // there. Layers are composed in place, over pixels the first of them has just brought close.
        std::size_t start = 0;
        for (std::size_t i = near.size(); i-- > 0;) {
            const Cut &cut = *near[i];
            if (cut.opaque && cut.target.top() <= y && cut.target.bottom() >= y &&
                cut.target.left() <= area.left() && cut.target.right() >= area.right()) {
                start = i;
                break;
            }
        }
        auto *row = reinterpret_cast<quint32 *>(bits + y * bytesPerLine);
        // The opaque layers right above the starting one hide it where they lie: it is copied only into the gaps
        // between them, and no pixel of the row is written twice before the first blend.
        std::size_t next = start;
        if (near.size() > start && near[start]->opaque && near[start]->target.top() <= y &&
            near[start]->target.bottom() >= y) {
            const Cut &base = *near[start];
            spans.clear();
            for (next = start + 1; next < near.size(); ++next) {
                const Cut &cut = *near[next];
                if (cut.target.top() > y || cut.target.bottom() < y) {
                    continue;
                }
                if (!cut.opaque) {
                    break;
                }
                spans.push_back(&cut);
            }
            byLeft = spans;
            std::sort(byLeft.begin(), byLeft.end(),
                      [](const Cut *a, const Cut *b) { return a->target.left() < b->target.left(); });
            int x = base.target.left();
            const auto copyBase = [&](int from, int to) {
                if (from < to) {
                    const quint32 *source = base.pixels + (y - base.target.top()) * base.stride;
                    std::memcpy(row + from, source + (from - base.target.left()), std::size_t(to - from) * 4);
                }
            };
            for (const Cut *cut : byLeft) {
                copyBase(x, std::min(cut->target.left(), base.target.right() + 1));
                x = std::max(x, cut->target.right() + 1);
            }
            copyBase(x, base.target.right() + 1);
            // In their own order, where they overlap one another.
            for (const Cut *cut : spans) {
                std::memcpy(row + cut->target.left(), cut->pixels + (y - cut->target.top()) * cut->stride,
                            std::size_t(cut->target.width()) * 4);
            }
        }
        for (std::size_t i = next; i < near.size(); ++i) {
            const Cut &cut = *near[i];
            if (cut.target.top() > y || cut.target.bottom() < y) {
                continue;
            }
            quint32 *at = row + cut.target.left();
            const int count = cut.target.width();
            if (cut.pixels == nullptr) {
                for (int x = 0; x < count; ++x) {
                    at[x] = over(cut.colour, at[x]);
                }
                continue;
            }
            const quint32 *source = cut.pixels + (y - cut.target.top()) * cut.stride;
            if (cut.opaque) {
                std::memcpy(at, source, std::size_t(count) * 4);
            } else {
                blend(at, source, count);
            }
        }
    }
    return true;
}

} // namespace tarnwick
