#include "saver/RowCompositor.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARNWICK_ROWS_AVX2 1
#endif

namespace tarnwick {

namespace {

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

// `count` pixels from `source` to `row`, apart from each other. A row is a hundred short copies, each costing the
// library's copy more in finding its way than in moving pixels: done here inline, four pixels at a time, the last
// four overlapping the ones before.
inline void copy(quint32 *row, const quint32 *source, int count) {
#if defined(__SSE2__)
    if (count >= 4) {
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i)));
        }
        if (i < count) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + count - 4),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + count - 4)));
        }
        return;
    }
#endif
    for (int i = 0; i < count; ++i) {
        row[i] = source[i];
    }
}

// `count` pixels of `row` set to `colour`.
inline void fill(quint32 *row, quint32 colour, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int(colour));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), four);
    }
#endif
    for (; i < count; ++i) {
        row[i] = colour;
    }
}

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
    // Each usable layer, cut to the area.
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
    // The rows fall into bands across which the same layers lie: what a row of a band is made of, the copies and
    // blends in their order, is worked out once for the band and replayed for each of its rows.
    std::vector<int> edges{area.top(), area.bottom() + 1};
    edges.reserve(2 * cuts.size() + 2);
    for (const Cut &cut : cuts) {
        edges.push_back(cut.target.top());
        edges.push_back(cut.target.bottom() + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    struct Step {
        const quint32 *pixels; // the source's pixel for the step's first one in the band's first row
        qsizetype stride;
        int x;
        int count;
        enum Kind : quint8 { Copy, Fill, Blend, FillOver } kind;
        quint32 colour;
    };
    std::vector<const Cut *> across;
    std::vector<const Cut *> spans;
    std::vector<const Cut *> byLeft;
    std::vector<Step> steps;
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int top = edges[e];
        const int bottom = edges[e + 1]; // exclusive
        across.clear();
        for (const Cut &cut : cuts) {
            if (cut.target.top() <= top && cut.target.bottom() >= top) {
                across.push_back(&cut);
            }
        }
        if (across.empty()) {
            continue;
        }
        steps.clear();
        const auto step = [&](const Cut &cut, int from, int to, Step::Kind kind) {
            if (from < to) {
                const quint32 *pixels = cut.pixels == nullptr ? nullptr
                                                              : cut.pixels + (top - cut.target.top()) * cut.stride +
                                                                    (from - cut.target.left());
                // An opaque fill is stored, not copied.
                const Step::Kind made = kind == Step::Copy && pixels == nullptr ? Step::Fill : kind;
                steps.push_back({pixels, cut.stride, from, to - from, made, cut.colour});
            }
        };
        // What lies below the last opaque layer that covers the whole band there is never seen: the band starts
        // there. Layers are composed in place, over pixels the first of them has just brought close.
        std::size_t start = 0;
        for (std::size_t i = across.size(); i-- > 0;) {
            const Cut &cut = *across[i];
            if (cut.opaque && cut.target.left() <= area.left() && cut.target.right() >= area.right()) {
                start = i;
                break;
            }
        }
        // The opaque layers right above the starting one hide it where they lie: it is copied only into the gaps
        // between them, and no pixel of a row is written twice before the first blend.
        std::size_t next = start;
        if (across[start]->opaque) {
            const Cut &base = *across[start];
            spans.clear();
            for (next = start + 1; next < across.size() && across[next]->opaque; ++next) {
                spans.push_back(across[next]);
            }
            byLeft = spans;
            std::sort(byLeft.begin(), byLeft.end(),
                      [](const Cut *a, const Cut *b) { return a->target.left() < b->target.left(); });
            int x = base.target.left();
            for (const Cut *cut : byLeft) {
                step(base, x, std::min(cut->target.left(), base.target.right() + 1), Step::Copy);
                x = std::max(x, cut->target.right() + 1);
            }
            step(base, x, base.target.right() + 1, Step::Copy);
            // In their own order, where they overlap one another.
            for (const Cut *cut : spans) {
                step(*cut, cut->target.left(), cut->target.right() + 1, Step::Copy);
            }
        }
        for (std::size_t i = next; i < across.size(); ++i) {
            const Cut &cut = *across[i];
            const Step::Kind kind = cut.pixels != nullptr ? (cut.opaque ? Step::Copy : Step::Blend)
                                    : cut.opaque          ? Step::Fill
                                                          : Step::FillOver;
            step(cut, cut.target.left(), cut.target.right() + 1, kind);
        }
        for (int y = top; y < bottom; ++y) {
            auto *row = reinterpret_cast<quint32 *>(bits + y * bytesPerLine);
            const qsizetype down = y - top;
            for (const Step &each : steps) {
                quint32 *at = row + each.x;
                switch (each.kind) {
                case Step::Copy:
                    copy(at, each.pixels + down * each.stride, each.count);
                    break;
                case Step::Fill:
                    fill(at, each.colour, each.count);
                    break;
                case Step::Blend:
                    blend(at, each.pixels + down * each.stride, each.count);
                    break;
                case Step::FillOver:
                    for (int x = 0; x < each.count; ++x) {
                        at[x] = over(each.colour, at[x]);
                    }
                    break;
                }
            }
        }
    }
    return true;
}

} // namespace tarnwick
