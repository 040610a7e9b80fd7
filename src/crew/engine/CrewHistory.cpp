/*
 * Stores dated copies of a member's charter and notebook as files and lists them again. The file
 * names carry all the state: encodedName turns the member into a folder name, the stamp gives the
 * date, and sorting the names gives the storing order. save relies on versions for the newest
 * copy, which it compares with the new bytes and uses to pick a name that sorts last. Old copies
 * are removed only after the new one is written.
 */
#include "crew/engine/CrewHistory.h"

#include "crew/engine/CrewStampFormat.h"
#include "crew/engine/CrewSupportFolder.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"

#include <QDir>
#include <QFile>

#include <unicode/uchar.h>

#include <algorithm>

namespace tarnwick {

namespace {

const QString extension = QStringLiteral(".md");
// Must equal the length of what CrewStampFormat::versions() produces: save refuses a stamp of
// another length, and versions parses exactly this many characters as the date.
constexpr qsizetype stampLength = 20;

bool staysInName(char32_t c) {
    if (c == U'-' || c == U'_') {
        return true;
    }
    // Tests the Unicode general category, so letters, marks and digits of any script stay readable
    // in the folder name, not only ASCII ones.
    const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

// These words are folder names on disk; changing one would cut off the versions already stored
// under it.
QString CrewHistory::rawValue(Kind kind) {
    return kind == Kind::charter ? QStringLiteral("charter") : QStringLiteral("notebook");
}

CrewHistory CrewHistory::standard() {
    return {CrewSupportFolder::path() + QStringLiteral("/History")};
}

// Because "%" itself is encoded, as "%25", two different names never give the same result. "/" and
// "." are encoded too, so a name can't add a folder level or become "..": "A b/c" gives
// "A%20b%2Fc".
std::optional<QString> CrewHistory::encodedName(const QString &agent) {
    if (agent.isEmpty()) {
        return std::nullopt;
    }
    QString result;
    for (qsizetype i = 0; i < agent.size(); ++i) {
        const QChar unit = agent.at(i);
        char32_t c = unit.unicode();
        qsizetype width = 1;
        // A character outside the Basic Multilingual Plane takes two UTF-16 units; they must be
        // joined before the category test and before the conversion to UTF-8, as neither half
        // means anything alone.
        if (unit.isHighSurrogate() && i + 1 < agent.size() && agent.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, agent.at(i + 1));
            width = 2;
        } else if (unit.isSurrogate()) {
            return std::nullopt; // half a character has no UTF-8 form
        }
        const QString character = agent.mid(i, width);
        if (staysInName(c)) {
            result += character;
        } else {
            for (const char byte : character.toUtf8()) {
                // The cast to unsigned char keeps bytes from 0x80 up in two hex digits; where char
                // is signed, they would otherwise widen to a huge number. The zero fill gives
                // small bytes two digits as well, so a tab is "%09".
                result += QStringLiteral("%%1")
                              .arg(uint(static_cast<unsigned char>(byte)), 2, 16, QLatin1Char('0'))
                              .toUpper();
            }
        }
        // The loop adds one itself, so this skips only the second half of a surrogate pair and
        // adds nothing for a single unit.
        i += width - 1;
    }
    return result;
}

std::optional<QString> CrewHistory::folder(const QString &agent, Kind kind) const {
    const std::optional<QString> name = encodedName(agent);
    if (!name) {
        return std::nullopt;
    }
    return directory + u'/' + *name + u'/' + rawValue(kind);
}

QList<CrewHistory::Version> CrewHistory::versions(const QString &agent, Kind kind) const {
    const std::optional<QString> path = folder(agent, kind);
    if (!path) {
        return {};
    }
    // Files only: a folder that happens to end in ".md" holds no version.
    const QStringList names =
        QDir(*path).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<Version> result;
    for (const QString &name : names) {
        if (!name.endsWith(extension)) {
            continue;
        }
        const QString id = name.chopped(extension.size());
        // Only the stamp part is parsed, so a name with added "a" letters shares the date of the
        // stamp it grew from. Names that don't begin with a valid stamp are ignored, which also
        // keeps save from ever pruning them.
        const std::optional<QDateTime> date = CrewStampFormat::versions().parse(id.left(stampLength));
        if (!date) {
            continue;
        }
        result.append({id, *date, *path + u'/' + name});
    }
    // Sorting by id rather than by date keeps copies with the same stamp in order, since a string
    // sorts before any longer string that begins with it. save counts on the last element being
    // the newest.
    std::sort(result.begin(), result.end(), [](const Version &a, const Version &b) { return a.id < b.id; });
    return result;
}

// When the stamp S is already the newest id, the copy is stored as "Sa", and another in the same
// millisecond as "Saa". After a clock is set back, the new copy likewise extends the newest name,
// so the date read from it later is the newest version's and not now.
bool CrewHistory::save(const QByteArray &bytes, const QString &agent, Kind kind, const QDateTime &now) const {
    const std::optional<QString> path = folder(agent, kind);
    if (!path) {
        return false;
    }
    const QList<Version> existing = versions(agent, kind);
    if (!existing.isEmpty()) {
        const std::optional<QByteArray> newest = platform::RegularFile::bytes(existing.last().url);
        // A newest copy that can't be read counts as different, so the bytes are stored again
        // instead of being assumed present.
        if (newest && *newest == bytes) {
            return false;
        }
    }
    const QString stamp = CrewStampFormat::versions().format(now);
    if (stamp.size() != stampLength) {
        return false;
    }
    // Names keep rising in storing order: a stamp that would not sort after the newest (the same millisecond,
    // or a clock set back) becomes the newest name with one more letter.
    const QString name = !existing.isEmpty() && !(existing.last().id < stamp) ? existing.last().id + u'a' : stamp;
    try {
        CrewSupportFolder::write(*path + u'/' + name + extension, bytes);
    } catch (const platform::AtomicFile::Error &) {
        return false;
    }
    // existing was listed before the write and lacks the new copy, so limit - 1 old ones may stay.
    // With 50 listed, 50 - 49 = 1 is removed; with 53, the 4 oldest go, leaving 49 plus the new
    // one. A removal that fails doesn't change the result, and the next copy stored tries again
    // because the file is still listed.
    if (existing.size() >= limit) {
        for (qsizetype i = 0; i < existing.size() - (limit - 1); ++i) {
            (void)platform::TreeRemoval::remove(existing[i].url);
        }
    }
    return true;
}

} // namespace tarnwick
