/*
 * Keeps two small JSON records, hand-off times and project folders, and starts Claude Code on a
 * finding in a terminal. Both records share readObject and writeObject: a change reads the whole
 * object, sets one key and writes everything back, so the other entries survive. A hand-off runs
 * through open, which builds the brief, writes it and a script under one random name, and launches
 * the script. From then on the script owns both files and deletes them itself; open removes them
 * only when the launch fails. Record errors are swallowed, while hand-off errors reach the caller
 * as exceptions.
 */
#include "crew/engine/CrewHandoff.h"

#include "crew/engine/CrewFindings.h"
#include "crew/team/CrewText.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"
#include "quota/TerminalCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarnwick {

using platform::AtomicFile;

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceEpoch = 978307200.0;

// Far above any list of hand-offs or project folders; a larger file is not read.
constexpr std::int64_t maxRecordBytes = 16 * 1024 * 1024;

// The object the file holds; an empty one when it is missing or holds something else. Nothing when it is there
// but could not be read (not a regular file, too large, a read error): then it must not be written over. Read
// non-blocking, so a FIFO in its place never holds the main thread.
std::optional<nlohmann::json> readObject(const QString &path) {
    // The three outcomes stay apart because callers act on them differently: a missing file may be
    // created, while one that exists but can't be read must stop the write.
    const platform::RegularFile::Result read = platform::RegularFile::read(path, 0, maxRecordBytes);
    if (read.state == platform::RegularFile::State::missing) {
        return nlohmann::json::object();
    }
    if (read.state != platform::RegularFile::State::readable) {
        return std::nullopt;
    }
    // The last argument turns parse exceptions off, so malformed or empty text yields a discarded
    // value. That value is not an object, so the return below turns it into an empty one, just as
    // it does for valid JSON of another kind such as an array.
    nlohmann::json value =
        nlohmann::json::parse(read.bytes.constData(), read.bytes.constData() + read.bytes.size(), nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

// Failure is not reported, so a caller can't tell whether the record was stored. The try block
// covers dump() as well as the write, since dump() throws on a string that is not valid UTF-8.
void writeObject(const QString &path, const nlohmann::json &value) {
    try {
        AtomicFile::Options options;
        options.createFolders = true;
        options.folderMode = 0700;
        options.mode = 0600;
        AtomicFile::write(path, QByteArray::fromStdString(value.dump()), options);
    } catch (const std::exception &) {
        // A record that could not be written keeps its old file; the hand-off itself happened.
    }
}

// Sets only the mode; a caller whose target folder may not exist yet has to turn on createFolders
// itself.
AtomicFile::Options privateFile(mode_t mode) {
    AtomicFile::Options options;
    options.mode = mode;
    return options;
}

} // namespace

// The time is stored as seconds from referenceEpoch with a fraction for the milliseconds:
// 978307260500 ms since 1970 becomes 978307260.5 - 978307200 = 60.5. all() reverses this, so both
// must use the same constant.
void CrewHandoffs::mark(const QString &line, const QDateTime &at) const {
    std::optional<nlohmann::json> object = readObject(url);
    // Nothing here means the file exists but could not be read; going on with an empty object
    // would replace every recorded time with this single one.
    if (!object) {
        return;
    }
    (*object)[line.toStdString()] = double(at.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
    writeObject(url, *object);
}

QHash<QString, QDateTime> CrewHandoffs::all() const {
    QHash<QString, QDateTime> times;
    // The object needs a name of its own: items() only refers to it, so calling items() on the
    // temporary would leave the loop reading a destroyed value.
    const nlohmann::json object = readObject(url).value_or(nlohmann::json::object());
    for (const auto &[key, value] : object.items()) {
        // Entries are judged one by one, so a value of the wrong type costs only its own entry and
        // the others still load.
        if (value.is_number() && std::isfinite(value.get<double>())) {
            const double seconds = value.get<double>() + referenceEpoch;
            // Rounding instead of truncating restores the exact millisecond when the sum of
            // doubles falls slightly short: a stored 60.5 gives 978307260.5 s and then
            // 978307260500 ms.
            times.insert(crewtext::exactText(key),
                         QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC));
        }
    }
    return times;
}

// The folder is made absolute against the current working directory and cleaned before it is
// stored, so a later run started elsewhere finds the same place; "/a/b/../c/" is stored as "/a/c".
// The folder's existence is not checked here.
void CrewProjectPlaces::set(const QString &folder, const QString &project) const {
    std::optional<nlohmann::json> object = readObject(url);
    if (!object) {
        return;
    }
    (*object)[project.toStdString()] = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toStdString();
    writeObject(url, *object);
}

// Values that are not strings are skipped. The paths come back as stored, so a folder moved or
// deleted since then is still listed.
QHash<QString, QString> CrewProjectPlaces::all() const {
    QHash<QString, QString> places;
    const nlohmann::json object = readObject(url).value_or(nlohmann::json::object());
    for (const auto &[key, value] : object.items()) {
        if (value.is_string()) {
            places.insert(crewtext::exactText(key), crewtext::exactText(value.get<std::string>()));
        }
    }
    return places;
}

// The order of the members matters: what_ is built by text(), which reads kind_ and project_, and
// members are initialised in the order the class declares them. Declaring what_ before the others
// would make text() read uninitialised members. Keeping the bytes in the object also keeps the
// pointer from what() valid for as long as the exception lives.
CrewHandoff::Problem::Problem(Kind kind, QString project)
    : kind_(kind)
    , project_(std::move(project))
    , what_(text().toUtf8()) {}

// The switch has no default, so a compiler can warn when a new Kind lacks a message. couldNotOpen
// leaves the switch for the final return, which also gives every path a value.
QString CrewHandoff::Problem::text() const {
    switch (kind_) {
    case Kind::noFolder:
        return QStringLiteral("Tarnwick can’t find the ") + project_ +
               QStringLiteral(" folder on this computer. Copy the brief and paste it into Claude Code there.");
    case Kind::noClaude:
        return QStringLiteral("Claude Code wasn’t found on this computer.");
    case Kind::couldNotOpen:
        break;
    }
    return QStringLiteral("The terminal didn’t open. Copy the brief and paste it into Claude Code.");
}

// Only the text part of the summary's remark is quoted; labels and a recheck number stay out of
// the brief. The ledger writes "-" as the place of a finding about something missing, and that is
// spelled out because a bare dash would tell the reader nothing.
QString CrewHandoff::brief(const CrewFinding &finding, const QString &member) {
    const QString place = finding.place == QLatin1String("-")
                              ? QStringLiteral("nothing in particular (it is about something missing)")
                              : finding.place;
    return member + QStringLiteral(", a code reviewer, raised this in ") + finding.project + QStringLiteral(" on ") +
           finding.date + QStringLiteral(", and I agreed it should be fixed:\n\n\"") +
           CrewFindings::remarks(finding.summary).text + QStringLiteral("\"\n\nWhere: ") + place +
           QStringLiteral("\n\nFirst check that it is still true in the code as it is now. If it is, fix it with the "
                          "smallest change that does it, add or update a test if the project has them, and tell me "
                          "what you changed. If it is not true any more, tell me and change nothing. ") +
           member + QStringLiteral(" will look again on the next review and mark it fixed.");
}

// Inside single quotes the shell treats every character literally except the single quote itself.
// Each one therefore closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text becomes '', which is still one argument.
QString CrewHandoff::shellQuoted(QString text) {
    text.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + text + u'\'';
}

// The order of the lines matters. The brief is read into a variable before rm deletes its file,
// and rm must come before exec, because exec replaces the shell and nothing after it would run.
// Since cd comes first, briefFile and the path in "$0" have to be absolute, or cat and rm would
// look for them inside the project folder.
QString CrewHandoff::script(const QString &folder, const QString &briefFile, const QString &claudePath) {
    return QStringList{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("cd -- ") + shellQuoted(folder) + QStringLiteral(" || exit 1"),
        QStringLiteral("brief=\"$(cat -- ") + shellQuoted(briefFile) + QStringLiteral(")\""),
        QStringLiteral("rm -f -- ") + shellQuoted(briefFile) + QStringLiteral(" \"$0\""),
        QStringLiteral("clear"),
        // After "--" the brief is the prompt even when it begins with "-" (a member named so): never an option.
        QStringLiteral("exec ") + shellQuoted(claudePath) + QStringLiteral(" -- \"$brief\""),
    }
        .join(u'\n');
}

void CrewHandoff::open(const CrewFinding &finding, const QString &member, const std::optional<QString> &folder,
                       const std::optional<QString> &claudePath, const QString &supportFolder) {
    // Both checks come before any file is written, and the dereferences of folder and claudePath
    // further down rely on them.
    if (!claudePath) {
        throw Problem(Problem::Kind::noClaude);
    }
    if (!folder) {
        throw Problem(Problem::Kind::noFolder, finding.project);
    }
    const QString handoffs = supportFolder + QStringLiteral("/Handoffs");
    // A fresh UUID ties the two files together and keeps hand-offs started close together from
    // overwriting each other's brief.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString briefFile = handoffs + u'/' + name + QStringLiteral(".txt");
    const QString scriptFile = handoffs + u'/' + name + QStringLiteral(".command");
    // Private from the first byte: the brief quotes the project's code.
    AtomicFile::Options briefOptions = privateFile(0600);
    // Only this first write creates the folder; the script goes into the same one, so the brief
    // has to be written first.
    briefOptions.createFolders = true;
    briefOptions.folderMode = 0700;
    AtomicFile::write(briefFile, brief(finding, member).toUtf8(), briefOptions);
    // The script needs the execute bit, hence 0700 where the brief has 0600. Both files must be
    // complete before the terminal starts, since the script reads the brief straight away.
    AtomicFile::write(scriptFile, script(*folder, briefFile, *claudePath).toUtf8(), privateFile(0700));
    const std::optional<TerminalCommand> terminal = TerminalCommand::forScript(scriptFile);
    // No terminal found and a terminal that fails to start are handled alike. After a successful
    // start nothing may be deleted here, because the script may not have read the brief yet.
    if (!terminal || !terminal->start()) {
        (void)platform::TreeRemoval::remove(scriptFile);
        (void)platform::TreeRemoval::remove(briefFile);
        throw Problem(Problem::Kind::couldNotOpen);
    }
}

} // namespace tarnwick
