// The live-activity reader of the agents' session logs (links tarnwick_fuzz_core). Properties: the complete
// lines of a buffer are its non-empty newline-ended lines, in order, without their newlines, and the bytes
// they took end at its last newline; reading the log in two pieces, at any position (as the watcher reads a log
// that grows, keeping the unfinished line for the next read), gives the same lines as reading it whole; and
// what one line says does not depend on where it was read, and never counts negative tokens.
#include "FuzzSupport.h"

#include "usage/LiveActivityWatcher.h"

using namespace tarnwick;

namespace {

bool sameFacts(const LiveActivityWatcher::LineFacts &a, const LiveActivityWatcher::LineFacts &b) {
    return a.codexKind == b.codexKind && a.messageId == b.messageId && a.event == b.event;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray &log = split.rest;

    const LiveActivityWatcher::SplitLines whole = LiveActivityWatcher::splitCompleteLines(log);
    fuzz::check(whole.consumed == log.lastIndexOf('\n') + 1, "the bytes taken do not end at the last newline");
    QList<QByteArray> expected;
    for (const QByteArray &line : log.left(whole.consumed).split('\n')) {
        if (!line.isEmpty()) {
            expected << line;
        }
    }
    fuzz::check(whole.lines == expected, "the complete lines are not the buffer's lines");

    const LiveActivityWatcher::SplitLines first = LiveActivityWatcher::splitCompleteLines(log.left(split.at));
    const LiveActivityWatcher::SplitLines second = LiveActivityWatcher::splitCompleteLines(log.mid(first.consumed));
    fuzz::check(first.lines + second.lines == whole.lines && first.consumed + second.consumed == whole.consumed,
                "reading the log in two pieces gives other lines");

    for (const QByteArray &line : whole.lines) {
        const LiveActivityWatcher::LineFacts facts = LiveActivityWatcher::factsOf(line);
        QByteArray copy = line;
        copy.detach();
        fuzz::check(sameFacts(facts, LiveActivityWatcher::factsOf(copy)), "a line says another thing when read again");
        fuzz::check(!facts.event || facts.event->tokens >= 0, "a line reports a negative number of tokens");
    }
    return 0;
}
