// The crew page's readers of Claude Code's team transcripts (links tarnwick_fuzz_core): the token usage of a
// subagent's transcript and the agent its ".meta.json" names, split at a position the input's first bytes choose.
// Properties: the usage is never negative; read through the cache (first read and a second answered from it) it
// is the usage read without one; CR LF line ends give the same usage; a reply of another id from before the
// window, appended, changes nothing but the model the window's lines name; the agent, when there is one, has a
// non-empty type.
#include "FuzzSupport.h"

#include "crew/team/TeamScanner.h"

#include <QDateTime>

using namespace tarnwick;

namespace {

const QDateTime windowStart = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
const QDateTime modified = QDateTime(QDate(2026, 3, 7), QTime(0, 0), Qt::UTC);

TeamScanner::TranscriptUsage usageOf(const QString &path, const QByteArray &bytes, TeamScanner::Cache *cache) {
    fuzz::writeFile(path, bytes);
    return TeamScanner::usage(path, modified, bytes.size(), windowStart, cache);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray transcript = split.rest.left(split.at);
    const QByteArray meta = split.rest.mid(split.at);
    const QString home = fuzz::freshFolder(QStringLiteral("team"));
    const QString path = home + QStringLiteral("/agent-a1.jsonl");

    const TeamScanner::TranscriptUsage plain = usageOf(path, transcript, nullptr);
    fuzz::check(plain.tokens >= 0, "a transcript's usage is negative");
    TeamScanner::Cache cache;
    fuzz::check(usageOf(path, transcript, &cache) == plain, "the usage read for the cache is another");
    fuzz::check(TeamScanner::usage(path, modified, transcript.size(), windowStart, &cache) == plain,
                "the usage the cache answers is another");

    QByteArray crlf = transcript;
    crlf.replace("\r\n", "\n").replace("\n", "\r\n");
    if (!transcript.contains('\r')) {
        fuzz::check(usageOf(path, crlf, nullptr) == plain, "CR LF line ends change the usage");
    }

    if (!transcript.contains("fuzz-old-reply")) {
        QByteArray older = transcript;
        if (!older.isEmpty() && !older.endsWith('\n')) {
            older += '\n';
        }
        older += R"({"type":"assistant","timestamp":"2025-01-01T00:00:00Z","message":{"id":"fuzz-old-reply",)"
                 R"("model":"claude-old","usage":{"input_tokens":5,"output_tokens":7}}})"
                 "\n";
        fuzz::check(usageOf(path, older, nullptr).tokens == plain.tokens, "a reply from before the window was counted");
    }

    const QString metaPath = home + QStringLiteral("/agent-a1.meta.json");
    fuzz::writeFile(metaPath, meta);
    if (const std::optional<TeamScanner::Agent> agent = TeamScanner::agentType(metaPath)) {
        fuzz::check(!agent->type.isEmpty(), "an agent without a type was read");
    }
    return 0;
}
