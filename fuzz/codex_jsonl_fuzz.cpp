// Codex session logs, read and folded the way the scanner does (links tarnwick_fuzz_core).
// Properties: a log read at once and the same log read in two parts (cut at any byte, the second part appended
// later) give the same events and the same state; the token increases never overflow (the sanitizer stops at
// signed overflow) and are never negative; the state survives its JSON form.
#include "FuzzSupport.h"

#include "usage/CodexFileState.h"
#include "usage/CodexSessionScanner.h"

#include <nlohmann/json.hpp>

using namespace tarnwick;

namespace {

CodexFileState withoutAttributes(CodexFileState state) {
    state.mtimeUnixMs = 0;
    state.size = 0;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray &log = split.rest;
    const QString path = fuzz::freshFolder(QStringLiteral("codex")) + QStringLiteral("/rollout.jsonl");

    fuzz::writeFile(path, log);
    CodexFileState whole;
    const auto [tokens, lines] = CodexSessionScanner::parseNewLines(path, whole);
    for (const TokenEvent &event : tokens) {
        fuzz::check(event.delta.input >= 0 && event.delta.cached >= 0 && event.delta.output >= 0,
                    "a token increase is negative");
    }

    fuzz::writeFile(path, log.left(split.at));
    CodexFileState parts;
    auto [partTokens, partLines] = CodexSessionScanner::parseNewLines(path, parts);
    fuzz::check(parts.parsedBytes <= split.at, "more bytes parsed than the file held");
    fuzz::appendFile(path, log.mid(split.at));
    auto [moreTokens, moreLines] = CodexSessionScanner::parseNewLines(path, parts);
    partTokens.insert(partTokens.end(), moreTokens.begin(), moreTokens.end());
    partLines.insert(partLines.end(), moreLines.begin(), moreLines.end());
    fuzz::check(partTokens == tokens && partLines == lines, "a log read in two parts gives other events");
    fuzz::check(withoutAttributes(parts) == withoutAttributes(whole), "a log read in two parts folds differently");

    const nlohmann::json json = whole;
    fuzz::check(json.get<CodexFileState>() == whole, "the state does not survive its JSON form");
    return 0;
}
