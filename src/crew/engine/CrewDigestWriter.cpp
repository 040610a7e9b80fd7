/*
 * Stores digests as separate files and finds the newest one by file name alone. save() builds a
 * name from the stamp and, if needed, a letter suffix; latest() takes the greatest name that
 * dateOfName() accepts. Both rely on name order being save order, so the stamp format and the
 * suffix order must keep sorting that way.
 */
#include "crew/engine/CrewDigestWriter.h"

#include "crew/engine/CrewStampFormat.h"
#include "crew/engine/CrewSupportFolder.h"
#include "crew/team/CrewText.h"
#include "platform/RegularFile.h"

#include <QDir>

#include <algorithm>
#include <sys/stat.h>

namespace tarnwick {

namespace {

const QString prefix = QStringLiteral("digest-");
const QString extension = QStringLiteral(".md");
// The stamp's parts add up: 8 for the day, "T", 6 for the time and "Z" make 16.
constexpr qsizetype stampLength = 16;

bool taken(const QString &path) {
    // lstat does not follow links, so a link whose target is gone still counts as taken.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The next suffix in an order that sorts after the one before it: "", "a" … "z", "za" … "zz", "zza" …
QString nextSuffix(QString suffix) {
    // Raising a "z" is impossible, so the suffix grows instead: "z" gives "za". In full names "."
    // sorts before the letters, so "z.md" still comes before "za.md".
    if (suffix.isEmpty() || suffix.back() == u'z') {
        return suffix + u'a';
    }
    suffix.back() = QChar(suffix.back().unicode() + 1);
    return suffix;
}

} // namespace

QString CrewDigestWriter::folder() const {
    return keeper.installer.supportDirectory() + QStringLiteral("/Digests");
}

std::optional<QDateTime> CrewDigestWriter::dateOfName(const QString &fileName) {
    if (!fileName.startsWith(prefix) || !fileName.endsWith(extension)) {
        return std::nullopt;
    }
    // The prefix ends in "-" and the extension starts with ".", so they cannot overlap and this
    // length is never negative.
    const QString rest = fileName.mid(prefix.size(), fileName.size() - prefix.size() - extension.size());
    const QString suffix = rest.mid(stampLength);
    if (!std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c >= u'a' && c <= u'z'; })) {
        return std::nullopt;
    }
    return CrewStampFormat::digests().parse(rest.left(stampLength));
}

std::optional<CrewDigest> CrewDigestWriter::latest() const {
    // Folders are listed too: an entry that cannot be read still counts as the newest and gives no digest.
    const QStringList names =
        QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::optional<QString> newest;
    std::optional<QDateTime> date;
    for (const QString &name : names) {
        // The list is unsorted, so the greatest name is kept by plain string comparison. Names
        // without a valid stamp never become `newest` and cannot hide a real digest.
        if (newest && !(*newest < name)) {
            continue;
        }
        if (const std::optional<QDateTime> parsed = dateOfName(name)) {
            newest = name;
            date = parsed;
        }
    }
    if (!newest) {
        return std::nullopt;
    }
    const QString url = folder() + u'/' + *newest;
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(url);
    const std::optional<QString> text = bytes ? crewtext::decodeUtf8(*bytes) : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    return CrewDigest{url, *date, *text};
}

CrewDigest CrewDigestWriter::save(const QString &text, const QDateTime &date) const {
    const QString stamp = prefix + CrewStampFormat::digests().format(date);
    QString suffix;
    QString url = folder() + u'/' + stamp + extension;
    while (taken(url)) {
        suffix = nextSuffix(suffix);
        url = folder() + u'/' + stamp + suffix + extension;
    }
    CrewSupportFolder::write(url, text.toUtf8());
    return CrewDigest{url, date, text};
}

} // namespace tarnwick
