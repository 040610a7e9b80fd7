// The edit of XScreenSaver's ~/.xscreensaver, where the app keeps its one entry in "programs:" (links
// tarnwick_fuzz_core). Properties: with our entry added the file has it, every other entry and setting as
// before; adding it again changes nothing; taking it away again gives back a file without an entry of ours
// byte for byte when it had a programs list, but for
// the entry separator after the list's last entry.
#include "FuzzSupport.h"

#include "saver-app/XScreenSaverConfig.h"

using namespace tarnwick;

namespace {

const QString folder = QStringLiteral("/home/u/.local/share/tarnwick/Screen Savers/Tarnwick.saver");
const QString program = folder + QStringLiteral("/tarnwick-saver");

struct Entry {
    bool enabled;
    QString name;
    QString command;
    bool operator==(const Entry &) const = default;
};

QList<Entry> othersOf(const XScreenSaverConfig &config) {
    QList<Entry> entries;
    for (const XScreenSaverConfig::Program &entry : config.programs()) {
        if (!entry.ours) {
            entries.append({entry.enabled, entry.name, entry.command});
        }
    }
    return entries;
}

// An odd run of backslashes at a line's end continues it; an even one is escaped backslashes.
bool goesOn(const QByteArray &line) {
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line.at(line.size() - 1 - backslashes) == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

// Whether a line of the setting `key` follows a line that goes on (a backslash at its end), so that it belongs
// to the value before it; the reader of settings does not tell those apart.
bool continuesInto(const QByteArray &bytes, const QString &key) {
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().startsWith(key.toUtf8() + ':') && goesOn(lines[i - 1])) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const XScreenSaverConfig before(input, folder);
    const std::optional<QByteArray> added = before.withEntry(program);
    fuzz::check(added.has_value(), "a plain program path could not be written");
    const XScreenSaverConfig with(*added, folder);
    fuzz::check(with.ourIndex().has_value(), "the file has no entry of ours once it was added");
    fuzz::check(othersOf(with) == othersOf(before), "adding our entry changed another entry");
    for (const QString &key : {QStringLiteral("mode"), QStringLiteral("selected"), QStringLiteral("timeout")}) {
        fuzz::check(with.value(key) == before.value(key) || continuesInto(input, key),
                    "adding our entry changed a setting");
    }
    fuzz::check(with.withEntry(program) == added, "adding our entry a second time changed the file");

    const QByteArray removed = with.withoutEntry();
    const XScreenSaverConfig without(removed, folder);
    // An entry of ours that shares a line with another entry stays: taking it out would change that entry's line.
    for (const XScreenSaverConfig::Program &entry : without.programs()) {
        fuzz::check(!entry.ours || !entry.wholeLines, "an entry of ours is left once it was taken away");
    }
    fuzz::check(othersOf(without) == othersOf(before), "taking our entry away changed another entry");
    // A file without a list gains one with our entry; taking the entry away leaves the list. When the list's
    // last entry had no "\n" after it, adding ours puts one there, and it stays (XScreenSaver writes one after
    // every entry itself).
    if (!before.ourIndex() && before.hasProgramsList() && removed != input) {
        const QList<QByteArray> was = input.split('\n');
        const QList<QByteArray> now = removed.split('\n');
        fuzz::check(was.size() == now.size(), "adding and taking away our entry changed the file's lines");
        int changed = 0;
        for (qsizetype i = 0; i < was.size(); ++i) {
            if (was[i] != now[i]) {
                ++changed;
                // A list that ended the file on a continuation mark ends on the separator instead.
                QByteArray line = was[i];
                if (i == was.size() - 1 && goesOn(line)) {
                    line.chop(1);
                }
                const bool separatorAdded = now[i].startsWith(line) && now[i].mid(line.size()).trimmed() == "\\n" &&
                                            !line.trimmed().endsWith("\\n");
                fuzz::check(now[i] == line || separatorAdded,
                            "adding and taking away our entry changed a line beyond its separator");
            }
        }
        fuzz::check(changed <= 1, "adding and taking away our entry changed more than one line");
    }
    return 0;
}
