// Google Benchmark cases of small hot functions.
#include "ClaudeCorpusGenerator.h"

#include "app/AppIdentity.h"
#include "usage/ClaudeJSONLParser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void userAgent(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnwick::AppIdentity::userAgent());
    }
}
BENCHMARK(userAgent);

// One Claude Code log line through the hot-path parser, by kind: 0 prompt, 1 assistant text with usage,
// 2 tool call, 3 tool result with a file's content, 4 summary.
static void claudeLineParse(benchmark::State &state) {
    std::vector<std::string> lines;
    for (std::uint64_t seed = 1; seed <= 64; ++seed) {
        std::string line = tarnwick::bench::ClaudeCorpusGenerator::sampleLine(int(state.range(0)), seed);
        line.pop_back(); // the line feed
        line.append(tarnwick::ClaudeJSONLParser::padding, ' ');
        lines.push_back(std::move(line));
    }
    tarnwick::ClaudeJSONLParser::Context context;
    std::size_t at = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::string &line = lines[at++ % lines.size()];
        const std::size_t size = line.size() - tarnwick::ClaudeJSONLParser::padding;
        benchmark::DoNotOptimize(context.parseView(line.data(), size, line.size()).size());
        bytes += std::int64_t(size);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(claudeLineParse)->DenseRange(0, 4);
