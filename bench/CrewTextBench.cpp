// The crew views' text: one line of inline Markdown of 100 KB in each hostile pattern (a digest and a note are
// outside text, drawn on the main thread), and the blocks of a 1 MB digest.
#include "crew/views/DigestText.h"
#include "crew/views/InlineMarkdown.h"

#include <benchmark/benchmark.h>

namespace {

using tarnwick::DigestText;
using tarnwick::InlineMarkdown;

QString repeated(const QString &piece, qsizetype length) {
    QString out;
    out.reserve(length + piece.size());
    while (out.size() < length) {
        out += piece;
    }
    return out;
}

const QString &hostile(int pattern) {
    static const QString lines[] = {
        repeated(QStringLiteral("*a"), 100000),   repeated(QStringLiteral("["), 100000),
        repeated(QStringLiteral("`a``"), 100000), repeated(QStringLiteral("[a]("), 100000),
        repeated(QStringLiteral("_a**"), 100000), repeated(QStringLiteral("<a:"), 100000),
    };
    return lines[pattern];
}

void inlineMarkdownHostile(benchmark::State &state) {
    const QString &line = hostile(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(InlineMarkdown::runs(line));
    }
}
BENCHMARK(inlineMarkdownHostile)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void digestBlocks(benchmark::State &state) {
    static const QString digest =
        repeated(QStringLiteral(
                     "# Weekly digest\n## Wren\n- fixed **the build**\n  - nested `code`\nA paragraph of words.\r\n\n"),
                 1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DigestText::blocks(digest));
    }
}
BENCHMARK(digestBlocks)->Unit(benchmark::kMillisecond);

} // namespace
