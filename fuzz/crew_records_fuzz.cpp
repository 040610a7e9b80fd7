// The small JSON records in the crew's support folder that the app and the crew's scheduled runs both write:
// handoffs.json (when each finding went to Claude Code), project-places.json (each project's folder),
// scheduled-findings.json (the findings each scheduled run added) and History/state.json (what was announced,
// noticed and seen) (links tarnwick_fuzz_core). The first input byte picks the record; the rest, split at a point
// the next two bytes choose, is the file and the text of a new entry. Properties: each record reads as simdjson
// reads the file (the last of repeated names kept, as nlohmann keeps it), entry for entry, and as empty when the
// file is not of the record's form; adding an entry keeps every entry read before, the new one reads back as it
// was given, and the file written is JSON to simdjson and the same document to both readers.
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "crew/engine/CrewHandoff.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewScheduledFindings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

using namespace tarnwick;

namespace {

// 2001-01-01 00:00:00 UTC, the records' epoch, in seconds since 1970.
constexpr double recordEpoch = 978307200.0;

QString text(std::string_view view) {
    return fuzz::exactText(QByteArrayView(view.data(), qsizetype(view.size())));
}

std::optional<double> numberOf(simdjson::dom::element element) {
    double value = 0;
    std::int64_t whole = 0;
    std::uint64_t unsignedWhole = 0;
    if (element.get(whole) == simdjson::SUCCESS) {
        return double(whole);
    }
    if (element.get(unsignedWhole) == simdjson::SUCCESS) {
        return double(unsignedWhole);
    }
    if (element.get(value) == simdjson::SUCCESS) {
        return value;
    }
    return std::nullopt;
}

// The members of the file's top object; none when it holds no object.
std::vector<std::pair<std::string, simdjson::dom::element>> topMembers(const fuzz::SimdDocument &file) {
    simdjson::dom::object object;
    if (!file.isJson() || file.root().get(object) != simdjson::SUCCESS) {
        return {};
    }
    return fuzz::lastMembers(object);
}

std::optional<QStringList> strings(simdjson::dom::element element) {
    simdjson::dom::array array;
    if (element.get(array) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    QStringList list;
    for (const simdjson::dom::element item : array) {
        std::string_view value;
        if (item.get(value) != simdjson::SUCCESS) {
            return std::nullopt;
        }
        list.append(text(value));
    }
    return list;
}

void handoffs(const QString &path, const QByteArray &file, const QString &line, std::int64_t stamp) {
    const CrewHandoffs records{path};
    const QHash<QString, QDateTime> before = records.all();
    const fuzz::SimdDocument second(file);
    if (!second.undecided()) {
        QHash<QString, QDateTime> expected;
        for (const auto &[key, value] : topMembers(second)) {
            if (const auto seconds = numberOf(value); seconds && std::isfinite(*seconds)) {
                expected.insert(text(key), QDateTime::fromMSecsSinceEpoch(
                                               qint64(std::llround((*seconds + recordEpoch) * 1000.0)), Qt::UTC));
            }
        }
        fuzz::check(before == expected, "handoffs.json reads otherwise to simdjson");
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
    records.mark(line, at);
    QHash<QString, QDateTime> expected = before;
    expected.insert(line, at);
    fuzz::check(records.all() == expected, "a hand-off's time did not read back, or others were lost");
    fuzz::checkReadersAgree(fuzz::readFile(path), "handoffs.json as written is another document to simdjson");
}

void projectPlaces(const QString &path, const QByteArray &file, const QString &project, const QString &folder) {
    const CrewProjectPlaces records{path};
    const QHash<QString, QString> before = records.all();
    const fuzz::SimdDocument second(file);
    if (!second.undecided()) {
        QHash<QString, QString> expected;
        for (const auto &[key, value] : topMembers(second)) {
            std::string_view place;
            if (value.get(place) == simdjson::SUCCESS) {
                expected.insert(text(key), text(place));
            }
        }
        fuzz::check(before == expected, "project-places.json reads otherwise to simdjson");
    }
    records.set(folder, project);
    QHash<QString, QString> expected = before;
    expected.insert(project, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    fuzz::check(records.all() == expected, "a project's folder did not read back, or others were lost");
    fuzz::checkReadersAgree(fuzz::readFile(path), "project-places.json as written is another document to simdjson");
}

void scheduledFindings(const QString &path, const QByteArray &file) {
    const QMap<QString, QStringList> read = CrewScheduledFindings{path}.read();
    const fuzz::SimdDocument second(file);
    if (second.undecided()) {
        return;
    }
    QMap<QString, QStringList> expected;
    for (const auto &[name, value] : topMembers(second)) {
        const std::optional<QStringList> lines = strings(value);
        if (!lines) {
            expected.clear(); // one member of another kind: the file tells nothing
            break;
        }
        expected.insert(text(name), *lines);
    }
    fuzz::check(read == expected, "scheduled-findings.json reads otherwise to simdjson");
}

std::optional<CrewKeeper::State> stateBySimdjson(const fuzz::SimdDocument &second) {
    std::optional<simdjson::dom::element> seen, announced, noticed;
    for (const auto &[name, value] : topMembers(second)) {
        if (name == "seen") {
            seen = value;
        } else if (name == "announced") {
            announced = value;
        } else if (name == "noticed") {
            noticed = value;
        }
    }
    simdjson::dom::object seenObject;
    if (!seen || !announced || !noticed || seen->get(seenObject) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    CrewKeeper::State state;
    for (const auto &[key, value] : fuzz::lastMembers(seenObject)) {
        std::string_view id;
        if (value.get(id) != simdjson::SUCCESS) {
            return std::nullopt;
        }
        state.seen.insert(text(key), text(id));
    }
    const std::optional<QStringList> announcedIds = strings(*announced);
    const std::optional<QStringList> noticedIds = strings(*noticed);
    if (!announcedIds || !noticedIds) {
        return std::nullopt;
    }
    state.announced = QSet<QString>(announcedIds->begin(), announcedIds->end());
    state.noticed = QSet<QString>(noticedIds->begin(), noticedIds->end());
    return state;
}

void keeperState(const QString &folder, const QByteArray &file, const QString &id) {
    const CrewKeeper keeper(CrewInstaller(fuzz::home(), folder), CrewHistory{folder});
    const CrewKeeper::State state = keeper.loadState();
    const fuzz::SimdDocument second(file);
    if (!second.undecided()) {
        fuzz::check(state == stateBySimdjson(second).value_or(CrewKeeper::State{}),
                    "state.json reads otherwise to simdjson");
    }
    CrewKeeper::State changed = state;
    changed.seen.insert(id + QStringLiteral("/charter"), id);
    changed.announced.insert(id);
    changed.noticed.insert(id + id);
    keeper.saveState(changed);
    fuzz::check(keeper.loadState() == changed, "state.json does not read back as it was saved");
    fuzz::checkReadersAgree(fuzz::readFile(keeper.stateFile()),
                            "state.json as written is another document to simdjson");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const QString folder = fuzz::freshFolder(QStringLiteral("crew"));
    const fuzz::Split split = fuzz::splitInput(data + 1, size - 1);
    const QByteArray file = split.rest.left(split.at);
    const QString entry = fuzz::exactText(split.rest.mid(split.at));
    switch (data[0] % 4) {
    case 0: {
        const QString path = folder + QStringLiteral("/handoffs.json");
        fuzz::writeFile(path, file);
        // A moment from 1970 to about 2160, to the millisecond.
        const std::int64_t stamp = std::int64_t(qHash(entry) % 6000000000000ULL);
        handoffs(path, file, entry, stamp);
        break;
    }
    case 1: {
        const QString path = folder + QStringLiteral("/project-places.json");
        fuzz::writeFile(path, file);
        const qsizetype cut = entry.indexOf(QLatin1Char('\n'));
        projectPlaces(path, file, entry.left(cut), cut < 0 ? QStringLiteral("/") : entry.mid(cut + 1));
        break;
    }
    case 2: {
        const QString path = folder + QStringLiteral("/scheduled-findings.json");
        fuzz::writeFile(path, file);
        scheduledFindings(path, file);
        break;
    }
    default:
        fuzz::writeFile(folder + QStringLiteral("/state.json"), file);
        keeperState(folder, file, entry);
        break;
    }
    return 0;
}
