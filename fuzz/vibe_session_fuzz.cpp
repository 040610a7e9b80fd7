// Mistral Vibe session folders (meta.json and messages.jsonl), scanned the way the scanner does (links
// tarnwick_fuzz_core). The input is meta.json, a NUL byte, then messages.jsonl. Properties: messages.jsonl
// read at once and read in two parts (cut at any byte, the second part appended later) end in the same state
// and the same total growth; the sums never overflow (the sanitizer stops at signed overflow) and no growth is
// negative; the state survives its JSON form.
#include "FuzzSupport.h"

#include "usage/MistralVibeSessionScanner.h"
#include "usage/VibeFolderState.h"
#include "usage/VibeMetricDelta.h"

#include <nlohmann/json.hpp>

using namespace tarnwick;

namespace {

struct Growth {
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t added = 0;
    std::int64_t removed = 0;
    bool operator==(const Growth &) const = default;
};

void add(Growth &growth, const std::optional<VibeMetricDelta> &delta) {
    if (!delta) {
        return;
    }
    fuzz::check(delta->inputTokens >= 0 && delta->outputTokens >= 0 && delta->locAdded >= 0 && delta->locRemoved >= 0 &&
                    !(delta->cost < 0),
                "a growth is negative");
    growth.input += delta->inputTokens;
    growth.output += delta->outputTokens;
    growth.added += delta->locAdded;
    growth.removed += delta->locRemoved;
}

VibeFolderState withoutTime(VibeFolderState state) {
    state.metaMtimeMs = 0;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const qsizetype nul = split.rest.indexOf('\0');
    const QByteArray meta = nul < 0 ? split.rest : split.rest.left(nul);
    const QByteArray messages = nul < 0 ? QByteArray() : split.rest.mid(nul + 1);
    const qsizetype at = std::min(split.at, messages.size());

    const QString folder = fuzz::freshFolder(QStringLiteral("vibe"));
    fuzz::writeFile(folder + QStringLiteral("/meta.json"), meta);
    fuzz::writeFile(folder + QStringLiteral("/messages.jsonl"), messages);
    VibeFolderState whole;
    Growth wholeGrowth;
    add(wholeGrowth, MistralVibeSessionScanner::scanFolder(folder, whole));

    fuzz::writeFile(folder + QStringLiteral("/messages.jsonl"), messages.left(at));
    VibeFolderState parts;
    Growth partGrowth;
    add(partGrowth, MistralVibeSessionScanner::scanFolder(folder, parts));
    fuzz::appendFile(folder + QStringLiteral("/messages.jsonl"), messages.mid(at));
    add(partGrowth, MistralVibeSessionScanner::scanFolder(folder, parts));
    fuzz::check(withoutTime(parts) == withoutTime(whole), "messages read in two parts end in another state");
    fuzz::check(partGrowth == wholeGrowth, "messages read in two parts grow by other totals");

    const nlohmann::json json = whole;
    fuzz::check(json.get<VibeFolderState>() == whole, "the state does not survive its JSON form");
    return 0;
}
