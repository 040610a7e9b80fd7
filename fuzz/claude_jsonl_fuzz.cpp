// Claude Code session logs, read and folded the way the scanner does (links tarnwick_fuzz_core).
// Properties: the same facts from the owning and the view parser; a log read at once and the same log read in
// two parts (cut at any byte, the second part appended later) fold to the same state; the fold's sums never
// overflow (the sanitizer stops at signed overflow); the state survives its JSON form.
#include "FuzzSupport.h"

#include "usage/ClaudeFileState.h"
#include "usage/ClaudeJSONLParser.h"
#include "usage/ClaudeSessionFileReader.h"

#include <QList>

#include <nlohmann/json.hpp>

using namespace tarnwick;

namespace {

ClaudeFileState read(const QString &path, ClaudeFileState previous, std::size_t chunkSize) {
    ClaudeSessionFileReader::Context context(chunkSize);
    return ClaudeSessionFileReader::readNewLines(path, std::move(previous), std::nullopt, context);
}

// The totals, without the file attributes that differ between the two ways of reading.
ClaudeFileState totals(ClaudeFileState state) {
    state.mtimeUnixMs = 0;
    state.size = 0;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray &log = split.rest;

    for (const QByteArray &line : log.split('\n')) {
        const std::string_view text(line.constData(), static_cast<std::size_t>(line.size()));
        const std::vector<ClaudeJSONLParser::ParsedLine> owned = ClaudeJSONLParser::parse(text);
        ClaudeJSONLParser::Context context;
        const auto &views = context.parseView(text);
        fuzz::check(views.size() == owned.size(), "the view parser and the owning parser count different facts");
        for (std::size_t i = 0; i < views.size(); ++i) {
            fuzz::check(ClaudeJSONLParser::toOwned(views[i]) == owned[i].kind,
                        "the view parser and the owning parser read a fact differently");
        }
    }

    const QString folder = fuzz::freshFolder(QStringLiteral("claude"));
    const QString path = folder + QStringLiteral("/session.jsonl");
    fuzz::writeFile(path, log);
    const ClaudeFileState whole = read(path, {}, ClaudeSessionFileReader::defaultChunkSize);

    fuzz::writeFile(path, log.left(split.at));
    const ClaudeFileState first = read(path, {}, 7);
    fuzz::check(first.parsedBytes <= split.at, "more bytes parsed than the file held");
    fuzz::appendFile(path, log.mid(split.at));
    const ClaudeFileState second = read(path, first, 7);
    fuzz::check(totals(second) == totals(whole), "a log read in two parts folds differently from the whole");

    const nlohmann::json json = whole;
    fuzz::check(json.get<ClaudeFileState>() == whole, "the state does not survive its JSON form");
    return 0;
}
