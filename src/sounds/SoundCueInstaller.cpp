/*
 * Turns the sound settings into shell commands and writes them as hooks into Claude Code's
 * settings, then passes the same settings to the Codex and Vibe installers. A choice is resolved
 * to files, the files become one command line, and the marker at its end lets a later run find and
 * take out its own handlers before adding new ones. Previews share the player lookup and volume
 * rules but start the player directly, without a shell. Other methods read the user's own hooks to
 * learn which sounds they already play.
 */
#include "sounds/SoundCueInstaller.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "sounds/CodexSoundCueInstaller.h"
#include "sounds/SoundPack.h"
#include "sounds/VibeSoundCueInstaller.h"

#include "platform/AtomicFile.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/ToolFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

using platform::AtomicFile;

namespace {

QString defaultSystemSoundsDirectory() {
    return QStringLiteral("/usr/share/sounds/freedesktop/stereo");
}

QString joined(const QString &folder, const QString &name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Creates `path` and its missing parents with the default permissions. Throws AtomicFile::Error (folder),
// also when something other than a folder stands in the way.
void makeFolders(const QString &path) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    // Each slash after the first character, and the end of the path, closes a prefix to create:
    // "/a/b" makes "/a" and then "/a/b". Starting at 1 keeps the root's own slash from giving an
    // empty prefix.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/') {
            continue;
        }
        const QByteArray prefix = native.left(i);
        // EEXIST is also what mkdir reports when a plain file has the name, so it proves nothing
        // about the kind; the stat after the loop decides that for the full path and follows a
        // symbolic link to a folder.
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
            throw AtomicFile::Error(AtomicFile::Error::Kind::folder, QFile::decodeName(prefix), errno);
        }
    }
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, path, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, path, ENOTDIR);
    }
}

// The whole of a file the installer copies. Throws AtomicFile::Error (read).
QByteArray readWhole(const QString &path) {
    const platform::RegularFile::Result result = platform::RegularFile::read(path);
    // Missing files and things that are no regular file are given a fitting errno here, so a
    // caller meets one exception type however the read fails.
    switch (result.state) {
    case platform::RegularFile::State::readable:
        return result.bytes;
    case platform::RegularFile::State::missing:
        throw AtomicFile::Error(AtomicFile::Error::Kind::read, path, ENOENT);
    case platform::RegularFile::State::notAFile:
        throw AtomicFile::Error(AtomicFile::Error::Kind::read, path, EISDIR);
    case platform::RegularFile::State::unreadable:
        break;
    }
    throw AtomicFile::Error(AtomicFile::Error::Kind::read, path, result.errorNumber);
}

// Every name in a folder, in its listing order; empty when it cannot be listed.
QStringList namesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Unsorted);
}

// A name's extension: what follows its last dot, when that dot is not the first character.
QString extensionOf(const QString &name) {
    // "a.b.mp3" gives "mp3", while ".wav" and "name." both give the empty text, which
    // isAudioFileName turns down.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

void sortByCodePoints(QStringList &names) {
    // Bytes of UTF-8 sort in code point order. Comparing the QStrings themselves would go by
    // UTF-16 units and put characters beyond U+FFFF before those from U+E000 up.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toStdString() < b.toStdString(); });
}

// The wildcard rule of file-name patterns: "*" any run of characters, "?" one character, case-sensitive.
bool wildcardMatches(QStringView pattern, QStringView text) {
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    // Greedy matching with one point of return. For "ding*.wav" against "ding-1.wav" the star
    // first stands for nothing, then grows over "-" and "1" as the "." fails to match, and the
    // rest then matches to the end.
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = t;
        } else if (starAt >= 0) {
            // Lets the latest star swallow one more character and tries again from just behind it.
            // Earlier stars need no second try, because taking as little text as possible leaves
            // the most for what follows.
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the text may stand for nothing, so "ding*" matches "ding".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

// A player standing as a command word: at the start, or after a blank, a command separator, an opening
// parenthesis or the "/" of its own path, and followed by a blank. "display" is no player.
const QRegularExpression &playerWord() {
    // The characters around the word are only looked at, not captured. The match therefore covers
    // the player's name alone, and parseCommandFiles can take its end as the start of the
    // arguments.
    static const QRegularExpression expression(
        QStringLiteral("(?:^|(?<=[ \\t;&|(/]))(?:afplay|pw-play|paplay|play)(?=[ \\t])"));
    return expression;
}

// Strips any of the given characters from both ends, in whatever order they stand: "/a/b.wav";
// with its quotes and semicolon becomes /a/b.wav. Those inside the word stay, and a word made of
// nothing else becomes empty.
QString trimmedOf(QString word, const QString &characters) {
    while (!word.isEmpty() && characters.contains(word.front())) {
        word.remove(0, 1);
    }
    while (!word.isEmpty() && characters.contains(word.back())) {
        word.chop(1);
    }
    return word;
}

} // namespace

// ---- Failure ------------------------------------------------------------------------------------------------

SoundCueInstaller::Failure::Failure(Kind kind, QString event)
    : kind_(kind)
    , event_(std::move(event))
    , what_(userText().toUtf8()) {}

// The constructor calls this while it fills what_, so kind_ and event_ must be declared before
// what_ in the class: members are initialised in the order of their declaration.
QString SoundCueInstaller::Failure::userText() const {
    switch (kind_) {
    case Kind::noPlayer:
        break;
    case Kind::unreadableSettings:
        return QStringLiteral("Your Claude Code settings file isn't valid JSON, so Tarnwick left it alone. Fix "
                              "~/.claude/settings.json and try again.");
    case Kind::unknownHooksEntry:
        return QStringLiteral("Your Claude Code settings file has a \u201c%1\u201d hooks entry Tarnwick doesn't "
                              "understand, so Tarnwick left it and skipped that sound.")
            .arg(event_);
    }
    return QStringLiteral("Tarnwick couldn't find a sound player (pw-play, paplay or play), so it set up no sounds.");
}

// ---- Places -------------------------------------------------------------------------------------------------

SoundCueInstaller::SoundCueInstaller(QString homeDirectory, std::optional<QString> soundsDirectory)
    : SoundCueInstaller(std::move(homeDirectory), Locations{soundsDirectory.value_or(QString()), {}, {}, {}}) {}

SoundCueInstaller::SoundCueInstaller(QString homeDirectory, Locations locations)
    : SoundCueInstaller(std::move(homeDirectory), std::move(locations), Dependencies{}) {}

SoundCueInstaller::SoundCueInstaller(QString homeDirectory, Locations locations, Dependencies dependencies)
    : homeDirectory_(std::move(homeDirectory))
    , locations_(std::move(locations))
    , dependencies_(std::move(dependencies)) {
    // Paths are later formed by appending to this folder. "/home/u//" becomes "/home/u", and the
    // size test keeps "/" from being cut down to nothing.
    while (homeDirectory_.size() > 1 && homeDirectory_.endsWith(QLatin1Char('/'))) {
        homeDirectory_.chop(1);
    }
    // An empty folder in the locations means the default one. The player folders are an optional
    // instead, so a caller can pass an empty list and have no player found.
    if (locations_.soundsDirectory.isEmpty()) {
        locations_.soundsDirectory = platform::Paths::applicationSupport() + QStringLiteral("/Sounds");
    }
    if (locations_.resourceDirectory.isEmpty()) {
        // Without an app data folder the resource folder stays empty, and builtInFile then finds
        // no built-in sound instead of looking under "/sounds".
        const QString appData = platform::Paths::appDataFolder();
        locations_.resourceDirectory = appData.isEmpty() ? QString() : appData + QStringLiteral("/sounds");
    }
    if (locations_.systemSoundsDirectory.isEmpty()) {
        locations_.systemSoundsDirectory = defaultSystemSoundsDirectory();
    }
    if (!locations_.playerFolders) {
        locations_.playerFolders = platform::ToolFinder::defaultFolders();
    }
}

const QStringList &SoundCueInstaller::audioExtensions() {
    static const QStringList extensions{QStringLiteral("wav"),  QStringLiteral("aiff"), QStringLiteral("aif"),
                                        QStringLiteral("aifc"), QStringLiteral("mp3"),  QStringLiteral("m4a"),
                                        QStringLiteral("caf"),  QStringLiteral("aac"),  QStringLiteral("oga"),
                                        QStringLiteral("ogg"),  QStringLiteral("flac")};
    return extensions;
}

bool SoundCueInstaller::isAudioFileName(const QString &name) {
    // Lower-cased before the lookup, so "Ding.WAV" passes; the entries of audioExtensions must
    // therefore be in lower case.
    const QString extension = extensionOf(name).toLower();
    return !extension.isEmpty() && audioExtensions().contains(extension);
}

std::optional<SoundCueInstaller::Player> SoundCueInstaller::player() const {
    const std::pair<const char *, Player::Kind> players[] = {
        {"pw-play", Player::Kind::pwPlay}, {"paplay", Player::Kind::paplay}, {"play", Player::Kind::play}};
    // The kind of player outranks the folder: pw-play in the last folder wins over paplay in the
    // first. The list of folders always holds a value here because the constructor fills it in.
    for (const auto &[name, kind] : players) {
        for (const QString &folder : *locations_.playerFolders) {
            const QString candidate = joined(folder, QString::fromLatin1(name));
            if (platform::ToolFinder::isExecutableFile(candidate)) {
                return Player{kind, candidate};
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> SoundCueInstaller::builtInFile(const QString &id) const {
    if (locations_.resourceDirectory.isEmpty() || id.isEmpty()) {
        return std::nullopt;
    }
    const QString path = joined(locations_.resourceDirectory, id + QStringLiteral(".wav"));
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

// ---- Files ----------------------------------------------------------------------------------------------------

std::optional<QString> SoundCueInstaller::resolveFile(const SoundChoice &choice) const {
    // Custom and theme sounds are answered with the path where they already lie. A built-in sound
    // is first copied into the sounds folder and the copy's path is returned, so this const method
    // can write to disk and throw AtomicFile::Error. Nothing is returned when there is no such
    // file.
    switch (choice.kind) {
    case SoundChoice::Kind::custom: {
        // The name is a file of the sounds folder, never a way out of it.
        if (choice.value.isEmpty() || choice.value.contains(QLatin1Char('/')) || choice.value == QLatin1String(".") ||
            choice.value == QLatin1String("..")) {
            return std::nullopt;
        }
        const QString path = joined(locations_.soundsDirectory, choice.value);
        return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    }
    case SoundChoice::Kind::system: {
        const QString path = joined(locations_.systemSoundsDirectory, choice.value + QStringLiteral(".oga"));
        return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    }
    case SoundChoice::Kind::pemble:
        break;
    }
    const std::optional<QString> resource = builtInFile(choice.value);
    if (!resource) {
        return std::nullopt;
    }
    // Comes after the check for the resource, so an unknown id does not leave a new, empty sounds
    // folder behind.
    makeFolders(locations_.soundsDirectory);
    const QString target = joined(locations_.soundsDirectory, choice.value + QStringLiteral(".wav"));
    // Replaced whole, and only when the bytes differ: an agent playing the copy never meets a half-written
    // file, and an unchanged copy keeps its modification time.
    AtomicFile::Options options;
    options.skipWhenEqual = true;
    AtomicFile::write(target, readWhole(*resource), options);
    return target;
}

std::vector<SoundChoice> SoundCueInstaller::customSounds() const {
    QStringList names;
    for (const QString &name : namesIn(locations_.soundsDirectory)) {
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        // resolveFile puts its copies of built-in sounds into this same folder. Leaving out names
        // that begin with a built-in prefix keeps those copies from being listed as the user's
        // files.
        const QStringList &prefixes = SoundPack::builtInPrefixes();
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](const QString &prefix) { return name.startsWith(prefix); })) {
            continue;
        }
        names.append(name);
    }
    sortByCodePoints(names);
    std::vector<SoundChoice> choices;
    for (const QString &name : names) {
        choices.push_back(SoundChoice::custom(name));
    }
    return choices;
}

QStringList SoundCueInstaller::systemSoundNames() const {
    QStringList names;
    for (const QString &name : namesIn(locations_.systemSoundsDirectory)) {
        // The length test drops a file called just ".oga", whose sound name would be empty. The
        // extension is cut off here because resolveFile appends it again.
        if (name.endsWith(QLatin1String(".oga")) && name.size() > 4) {
            names.append(name.chopped(4));
        }
    }
    sortByCodePoints(names);
    return names;
}

QStringList SoundCueInstaller::audioFiles(const QString &folder) {
    QStringList files;
    // Looks at the folder's direct entries and not below them, and keeps the unsorted listing
    // order; a caller that needs an order has to sort.
    for (const QString &name : namesIn(folder)) {
        if (isAudioFileName(name)) {
            files.append(joined(folder, name));
        }
    }
    return files;
}

// Finds the sound files a shell command would play. For "afplay -v 0.5 ~/a.wav; play /s/b.wav" the
// text is cut into one piece per player word; in the first piece "-v" and its value are passed
// over and "~/a.wav;" is trimmed and expanded, and the second yields "/s/b.wav". This reads common
// forms of a command and is no shell parser: what it cannot resolve is left out.
QStringList SoundCueInstaller::parseCommandFiles(const QString &command, const QString &homeDirectory) {
    static const QRegularExpression arithmetic(QStringLiteral("\\$\\(\\([^)]*\\)\\)"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));

    QString text = command;
    // A number computed in the file name turns into a wildcard: "ding-$((RANDOM % 3 + 1)).wav"
    // becomes "ding-*.wav". This has to come before the split into words, since the expression
    // itself contains blanks.
    text.replace(arithmetic, QStringLiteral("*"));

    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    for (auto it = playerWord().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        starts.push_back(match.capturedStart());
        ends.push_back(match.capturedEnd());
    }

    QStringList found;
    // The home folder loses its closing slash because the expansions below keep the slash that
    // follows "~" or "$HOME".
    const QString home =
        homeDirectory.endsWith(QLatin1Char('/')) && homeDirectory.size() > 1 ? homeDirectory.chopped(1) : homeDirectory;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        // A piece runs from the end of one player word to the start of the next, or to the end of
        // the text. The first word in it that is no option is taken as the file.
        const qsizetype pieceEnd = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const QStringList words = text.mid(ends[i], pieceEnd - ends[i]).split(blanks, Qt::SkipEmptyParts);
        qsizetype w = 0;
        while (w < words.size() && words[w].startsWith(QLatin1Char('-'))) {
            // These two take the next word as their value; "--volume=0.5" is a single word and
            // takes one step.
            const bool takesValue = words[w] == QLatin1String("-v") || words[w] == QLatin1String("--volume");
            w += takesValue ? 2 : 1;
        }
        // The index can pass the end by one when "-v" is the last word, which is why this is not a
        // test for equality.
        if (w >= words.size()) {
            continue;
        }
        QString path = trimmedOf(words[w], QStringLiteral("\"'&;|"));
        if (path.startsWith(QLatin1String("~/"))) {
            path = home + path.mid(1);
        } else if (path.startsWith(QLatin1String("$HOME/"))) {
            path = home + path.mid(5);
        }
        // A relative path depends on the folder the agent runs in, and a remaining "$" is a
        // variable with no known value here, so both are given up.
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('$'))) {
            continue;
        }
        if (path.contains(QLatin1Char('*'))) {
            // The wildcard is applied to the last part of the path alone, and the folder before it
            // is taken literally. For a file directly under the root the folder must be written
            // out as "/", because QDir reads an empty path as the current folder.
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
            const QString pattern = path.mid(slash + 1);
            for (const QString &file : audioFiles(folder)) {
                if (wildcardMatches(pattern, QFileInfo(file).fileName())) {
                    found.append(file);
                }
            }
            continue;
        }
        if (QFileInfo::exists(path) && isAudioFileName(QFileInfo(path).fileName())) {
            found.append(path);
        }
    }
    return found;
}

SoundChoice SoundCueInstaller::importCustom(const QString &filePath) const {
    makeFolders(locations_.soundsDirectory);
    // Read before a name is chosen, because the search for a free name compares these bytes with
    // the files already there.
    const QByteArray bytes = readWhole(filePath);

    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name whose only dot comes first, such as ".wav", counts as all base and no extension.
    // Otherwise the extension is lower-cased, so "Ding.WAV" is stored as "Ding.wav".
    QString base = dot > 0 ? name.left(dot) : name;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    const auto candidateName = [&](int n) {
        const QString stem = n < 2 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
    };

    QString candidate = candidateName(1);
    // Tries "ding.wav", "ding-2.wav", "ding-3.wav" and so on until a name is free or a file with
    // the same bytes turns up. An existing entry that cannot be read counts as different, so it is
    // stepped over and not overwritten.
    for (int n = 2; QFileInfo::exists(joined(locations_.soundsDirectory, candidate)); ++n) {
        const std::optional<QByteArray> existing =
            platform::RegularFile::bytes(joined(locations_.soundsDirectory, candidate));
        if (existing && *existing == bytes) {
            return SoundChoice::custom(candidate); // the same file again: nothing is copied
        }
        candidate = candidateName(n);
    }
    AtomicFile::write(joined(locations_.soundsDirectory, candidate), bytes);
    return SoundChoice::custom(candidate);
}

// ---- Commands ---------------------------------------------------------------------------------------------------

QString SoundCueInstaller::volumeText(double volume) {
    double clamped = volume;
    // NaN needs its own test: it compares false with both limits and would reach the shell as text
    // that is no number. Zero and negative volumes become "0.05", and anything above full scale
    // becomes "1.00".
    if (std::isnan(clamped) || clamped < 0.05) {
        clamped = 0.05;
    } else if (clamped > 1.0) {
        clamped = 1.0;
    }
    return QString::asprintf("%.2f", clamped);
}

QString SoundCueInstaller::shellQuoted(const QString &path) {
    QString quoted = path;
    // Nothing can be escaped inside single quotes, so each quote in the path closes the quoted
    // part, adds an escaped quote and opens a new part: it's.wav becomes 'it'\''s.wav'. Blanks and
    // "$" then reach the player unchanged.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList SoundCueInstaller::volumeArguments(Player::Kind kind, const QString &volumeText) {
    // Works from the rounded text, so the players start from the same two-decimal value: "0.50"
    // becomes 32768 for paplay. The arguments contain no blanks or quotes, which lets command join
    // them without quoting.
    switch (kind) {
    case Player::Kind::pwPlay:
        return {QStringLiteral("--volume"), volumeText};
    case Player::Kind::paplay:
        // paplay counts the volume in steps of 1/65536 of full scale.
        return {QStringLiteral("--volume=%1").arg(std::lround(volumeText.toDouble() * 65536.0))};
    case Player::Kind::play:
        break;
    }
    // For SoX's play the volume applies to the input file that follows it, so callers must put the
    // file after these arguments.
    return {QStringLiteral("-q"), QStringLiteral("-v"), volumeText};
}

// Builds one shell line: the optional quiet-time test, the player, then the marker. There must be
// at least one file, since the pick takes a remainder by their number; commands makes sure of
// that. Throws the noPlayer failure when no player is installed.
QString SoundCueInstaller::command(const QStringList &files, const std::vector<QuietTime> &quietTimes, bool background,
                                   double volume) const {
    const std::optional<Player> found = player();
    if (!found) {
        throw Failure(Failure::Kind::noPlayer);
    }
    QStringList quoted;
    for (const QString &file : files) {
        quoted.append(shellQuoted(file));
    }
    const QString playerText = shellQuoted(found->path) + QLatin1Char(' ') +
                               volumeArguments(found->kind, volumeText(volume)).join(QLatin1Char(' '));

    QString play;
    // With several files, "set --" makes them the positional parameters and "shift" drops a random
    // number of them, so the pick ends up in "$1". For three files a drawn 50000 leaves the
    // remainder 2, and the third plays. The remainder is always below the count, so "$1" is never
    // shifted away.
    if (quoted.size() == 1) {
        play = playerText + QLatin1Char(' ') + quoted.front();
    } else {
        // A pick at play time. dash has no $RANDOM: two bytes of /dev/urandom stand in for it.
        play = QStringLiteral("set -- ") + quoted.join(QLatin1Char(' ')) +
               QStringLiteral("; shift $(( $(od -An -N2 -tu2 /dev/urandom) % ") + QString::number(quoted.size()) +
               QStringLiteral(" )); ") + playerText + QStringLiteral(" \"$1\"");
    }
    // In the shell "&" already ends a command, and a ";" right after it is a syntax error, so only
    // the foreground form has one. The redirections keep the player's output out of the hook's
    // own.
    const QString tail = background ? QStringLiteral(" >/dev/null 2>&1 &") : QStringLiteral(" >/dev/null 2>&1;");

    QString body;
    if (quietTimes.empty()) {
        body = play + tail;
    } else {
        QStringList tests;
        for (const QuietTime &quietTime : quietTimes) {
            tests.append(quietTime.shellTest());
        }
        // Sets the variable t that each shellTest reads, and joins the tests with "||" so that
        // being inside one span is enough for silence. For 22:00 to 08:00 the condition is: if ! {
        // { [ "$t" -ge 2200 ] || [ "$t" -lt 0800 ]; }; }; then.
        body = QStringLiteral("t=$(date +%H%M); if ! { ") + tests.join(QStringLiteral(" || ")) +
               QStringLiteral("; }; then ") + play + tail + QStringLiteral(" fi");
        // In the foreground "exit 0" follows on the same line, so the "fi" needs a separator; in
        // the background only the marker comes after it.
        if (!background) {
            body += QLatin1Char(';');
        }
    }
    if (!background) {
        // Ends the hook with success even when the player fails or the quiet time skips it.
        body += QStringLiteral(" exit 0;");
    }
    // Both forms must carry the marker, or isOwnCommand would take the installed command for the
    // user's and a later run would not remove it.
    return body + QLatin1Char(' ') + QString::fromLatin1(marker);
}

std::map<SoundCue, QString> SoundCueInstaller::commands(const std::map<SoundCue, SoundCueSettings::Entry> &cues,
                                                        const std::vector<QuietTime> &quietTimes, bool background,
                                                        double volume) const {
    // The cues are wrapped in a settings object so that a cue missing from the map is read through
    // the same entry lookup as elsewhere.
    SoundCueSettings settings;
    settings.cues = cues;
    std::map<SoundCue, QString> result;
    for (SoundCue cue : allSoundCues) {
        const SoundCueSettings::Entry entry = settings.entry(cue);
        if (!entry.on) {
            continue;
        }
        const std::vector<SoundChoice> candidates =
            entry.random ? entry.sound.randomPool(customSounds()) : std::vector<SoundChoice>{entry.sound};
        QStringList paths;
        for (const SoundChoice &candidate : candidates) {
            // Files that cannot be found drop out of the pool: three siblings with one missing
            // give a pick among two. Resolving also copies built-in sounds, so this loop can write
            // files before a command exists.
            if (const std::optional<QString> path = resolveFile(candidate)) {
                paths.append(*path);
            }
        }
        // A cue without a single file is left out without an error. This also keeps an empty list
        // from reaching command.
        if (paths.isEmpty()) {
            continue;
        }
        // The cue's level and the overall volume multiply, and the limits apply to the product:
        // 0.5 and 0.5 give "0.25", while 0.1 and 0.2 give 0.02, raised to "0.05". A missing player
        // is thrown from here, so it goes unnoticed when no cue has a file to play.
        result[cue] = command(paths, quietTimes, background, entry.level * volume);
    }
    return result;
}

// ---- Previews -----------------------------------------------------------------------------------------------------

std::optional<platform::ProcessRequest> SoundCueInstaller::previewRequest(const SoundChoice &choice,
                                                                          double volume) const {
    std::optional<QString> file;
    switch (choice.kind) {
    case SoundChoice::Kind::pemble:
        // Plays the resource itself, since listening to a sound should not place a copy in the
        // sounds folder as resolveFile would.
        file = builtInFile(choice.value);
        break;
    case SoundChoice::Kind::system:
    case SoundChoice::Kind::custom:
        file = resolveFile(choice); // neither copies anything
        break;
    }
    const std::optional<Player> found = player();
    // resolveFile merely checks that the path exists, so a folder of that name is ruled out here.
    if (!file || !found || !QFileInfo(*file).isFile()) {
        return std::nullopt;
    }
    platform::ProcessRequest request;
    request.program = found->path;
    // These go to the program as a list without a shell in between, so the path is appended
    // unquoted.
    request.arguments = volumeArguments(found->kind, volumeText(volume));
    request.arguments.append(*file);
    request.timeout = std::chrono::seconds(30);
    return request;
}

namespace {

// The request is taken by value so that the coroutine owns it after the caller has returned. The
// runner is only pointed to and has to live until the run is over.
QCoro::Task<void> runPreview(platform::ProcessRunner *runner, platform::ProcessRequest request) {
    co_await runner->run(std::move(request)); // a preview that fails is silent
}

} // namespace

SoundPreview::SoundPreview() = default;
SoundPreview::~SoundPreview() = default;

void SoundPreview::play(const SoundCueInstaller &installer, const SoundCueSettings::Entry &entry, double volume) {
    const std::vector<SoundChoice> pool =
        entry.random ? entry.sound.randomPool(installer.customSounds()) : std::vector<SoundChoice>{entry.sound};
    if (pool.empty()) {
        return;
    }
    // The upper bound is exclusive, so the index runs from 0 to one less than the pool's size. The
    // pick comes before the file is looked up: drawing a sound whose file is missing plays nothing
    // and does not draw again.
    const auto pick = QRandomGenerator::global()->bounded(qsizetype(pool.size()));
    playChoice(installer, pool[std::size_t(pick)], volume);
}

void SoundPreview::playChoice(const SoundCueInstaller &installer, const SoundChoice &choice, double volume) {
    std::optional<platform::ProcessRequest> request;
    try {
        request = installer.previewRequest(choice, volume);
    } catch (const std::exception &) {
        return;
    }
    if (request) {
        fireAndForget(runPreview(&runner_, std::move(*request)));
    }
}

// ---- Claude Code's hooks ---------------------------------------------------------------------------------------

namespace {

using nlohmann::json;

bool isArrayOfObjects(const json &value) {
    // An empty array passes, because all_of holds for no items. installClaude depends on that when
    // it has just created an event's list.
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json &item) { return item.is_object(); });
}

// The texts of the handlers' "command" strings of a hooks object: every event, every entry, every matcher.
template <typename Visit> void forEachHandler(const json &hooks, Visit visit) {
    // Any level with an unexpected shape is passed over, so a visitor can rely on the entry and
    // the handler both being objects.
    if (!hooks.is_object()) {
        return;
    }
    for (const auto &[event, entries] : hooks.items()) {
        if (!isArrayOfObjects(entries)) {
            continue;
        }
        for (const json &entry : entries) {
            const auto handlers = entry.find("hooks");
            if (handlers == entry.end() || !isArrayOfObjects(*handlers)) {
                continue;
            }
            for (const json &handler : *handlers) {
                visit(event, entry, handler);
            }
        }
    }
}

QString errorText(const std::exception_ptr &error) {
    // Throws the stored exception again to select the text by its type. Handlers are tried from
    // top to bottom, so the one for std::exception must stay below the specific types, or it could
    // answer with what() in place of their user text.
    try {
        std::rethrow_exception(error);
    } catch (const SoundCueInstaller::Failure &failure) {
        return failure.userText();
    } catch (const SoundCueInstaller::RemoveError &failure) {
        return failure.userText();
    } catch (const CodexSoundCueInstaller::Failure &failure) {
        return failure.userText();
    } catch (const VibeSoundCueInstaller::Failure &failure) {
        return failure.userText();
    } catch (const platform::ForeignFileError &failure) {
        return failure.userText();
    } catch (const platform::AtomicFile::Error &failure) {
        return failure.userText();
    } catch (const ConfigService::ConfigError &failure) {
        return failure.userText();
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

} // namespace

QString SoundCueInstaller::claudeEvent(SoundCue cue) {
    switch (cue) {
    case SoundCue::sessionStart:
        return QStringLiteral("SessionStart");
    case SoundCue::needsPermission:
    // Two cues share this event and differ in their matcher alone, so code that goes by the event
    // has to look at claudeMatcher as well to tell them apart.
    case SoundCue::waiting:
        return QStringLiteral("Notification");
    case SoundCue::finished:
        return QStringLiteral("Stop");
    case SoundCue::planApproved:
        break;
    }
    return QStringLiteral("PostToolUse");
}

std::optional<QString> SoundCueInstaller::claudeMatcher(SoundCue cue) {
    switch (cue) {
    case SoundCue::sessionStart:
        return QStringLiteral("startup");
    case SoundCue::needsPermission:
        return QStringLiteral("permission_prompt");
    case SoundCue::waiting:
        return QStringLiteral("idle_prompt");
    case SoundCue::finished:
        // No matcher at all: installClaude then writes the entry without that member.
        return std::nullopt;
    case SoundCue::planApproved:
        break;
    }
    return QStringLiteral("ExitPlanMode");
}

bool SoundCueInstaller::isOwnCommand(const json &command) {
    // The marker may stand anywhere in the text. Changing it would make commands installed earlier
    // look like the user's, and they would no longer be removed.
    return command.is_string() && command.get<std::string>().find(marker) != std::string::npos;
}

bool SoundCueInstaller::playsSound(const QString &command) {
    return playerWord().match(command).hasMatch() || command.contains(QLatin1String("say "));
}

// Returns a copy of the hooks without the app's handlers. The removal goes handler by handler, so
// an entry the user shares with the app loses just the app's part, and values of an unexpected
// shape are carried over as they are.
json SoundCueInstaller::removingMarkedEntries(const json &hooks) {
    if (!hooks.is_object()) {
        return hooks;
    }
    json result = json::object();
    for (const auto &[event, entries] : hooks.items()) {
        if (!isArrayOfObjects(entries)) {
            result[event] = entries;
            continue;
        }
        json kept = json::array();
        for (const json &entry : entries) {
            const auto handlers = entry.find("hooks");
            if (handlers == entry.end() || !isArrayOfObjects(*handlers)) {
                kept.push_back(entry);
                continue;
            }
            json others = json::array();
            for (const json &handler : *handlers) {
                const auto command = handler.find("command");
                if (command == handler.end() || !isOwnCommand(*command)) {
                    others.push_back(handler);
                }
            }
            // Equal sizes mean nothing was the app's, and the entry is kept whole, even one with
            // an empty handler list. An entry that held the app's handlers alone matches neither
            // branch and disappears.
            if (others.size() == handlers->size()) {
                kept.push_back(entry);
            } else if (!others.empty()) {
                // Copied from the original so that its matcher and any other members survive the
                // removal.
                json shorter = entry;
                shorter["hooks"] = std::move(others);
                kept.push_back(std::move(shorter));
            }
        }
        // An event left empty by taking the app's entries out goes with them; one the user keeps empty stays.
        if (!kept.empty() || entries.empty()) {
            result[event] = std::move(kept);
        }
    }
    return result;
}

ClaudeSettingsFile SoundCueInstaller::claudeSettingsFile() const {
    DebugLog &log = dependencies_.log ? *dependencies_.log : DebugLog::shared();
    if (dependencies_.claudePatience) {
        return ClaudeSettingsFile(homeDirectory_, log, *dependencies_.claudePatience);
    }
    return ClaudeSettingsFile(homeDirectory_, log);
}

void SoundCueInstaller::installClaude(const SoundCueSettings &settings) const {
    // When this is false the edit below still runs: it takes the app's handlers out and adds none,
    // which is how switching the sounds off cleans the file.
    const bool wanted = settings.enabled && settings.tools.count(SoundTool::claude) > 0;
    // Built once, on the first look at the file: the edit may be made again on a newer version of it.
    std::optional<std::map<SoundCue, QString>> cueCommands;
    QStringList skipped;
    const QString settingsPath = claudeSettingsFile().filePath();
    // What the edit that went through did to the "hooks" object, noted once it did (the change may be made twice).
    enum class HooksObject { kept, added, removed } object = HooksObject::kept;
    // May run more than once, so it works out everything from the file it is given and resets the
    // noted results each time. The file's value is replaced in the last step; an exception before
    // that leaves it untouched.
    const auto change = [&](std::optional<json> &file) -> bool {
        json root = file ? *file : json::object();
        json hooks = json::object();
        object = HooksObject::kept;
        // The user's own "hooks" object stays, empty or not; one the app added goes once the app's entries are out.
        const bool hadHooks = root.contains("hooks");
        bool keepEmptyHooks = false;
        bool appAddedHooks = false;
        if (const auto found = root.find("hooks"); found != root.end()) {
            if (!found->is_object()) {
                throw Failure(Failure::Kind::unreadableSettings);
            }
            hooks = *found;
            // The file itself cannot show who added an empty "hooks" object, so a separate record
            // is asked.
            appAddedHooks = AgentFileRecord::addedMember(settingsPath, QStringLiteral("hooks"));
            keepEmptyHooks = !appAddedHooks;
        }
        // Taking the old handlers out before adding new ones makes a repeated install give the
        // same file instead of doubled sounds.
        hooks = removingMarkedEntries(hooks);
        skipped.clear();
        if (wanted) {
            if (!cueCommands) {
                // Resolves the files and may throw when there is no player, which happens before
                // the settings are changed. The commands play in the background, so the agent does
                // not wait for the sound to end.
                cueCommands = commands(settings.cues, settings.quietTimes, true, settings.volume);
            }
            for (const auto &[cue, command] : *cueCommands) {
                const std::string event = AgentFiles::toUtf8(claudeEvent(cue));
                if (!hooks.contains(event)) {
                    hooks[event] = json::array();
                }
                json &entries = hooks[event];
                // A value of another form is the user's: it stays, and this cue is not added.
                if (!isArrayOfObjects(entries)) {
                    // needsPermission and waiting share an event, so without this test one odd
                    // entry would be listed twice.
                    if (!skipped.contains(QString::fromStdString(event))) {
                        skipped.append(QString::fromStdString(event));
                    }
                    continue;
                }
                json entry{
                    {"hooks", json::array({json{{"type", "command"}, {"command", AgentFiles::toUtf8(command)}}})}};
                if (const std::optional<QString> matcher = claudeMatcher(cue)) {
                    entry["matcher"] = AgentFiles::toUtf8(*matcher);
                }
                entries.push_back(std::move(entry));
            }
        }
        // Reached with empty hooks when nothing was installed or the rest was the app's. The
        // user's own object then stays as an empty one, and erasing a member that is not there
        // does nothing.
        if (hooks.empty() && !keepEmptyHooks) {
            root.erase("hooks");
            if (appAddedHooks) {
                object = HooksObject::removed;
            }
        } else {
            if (!hadHooks) {
                object = HooksObject::added;
            }
            root["hooks"] = std::move(hooks);
        }
        // Written only when something changes, and never made from nothing just to hold an empty object.
        if (file ? root == *file : root.empty()) {
            // Nothing will be written, so the record of who added the object must not change
            // either. With no file and no sounds wanted the root is empty, and no file comes into
            // being.
            object = HooksObject::kept;
            return false;
        }
        file = std::move(root);
        return true;
    };
    try {
        // The record is changed only after update has reported a change, so a failed write does
        // not leave it claiming an object that was never added.
        if (claudeSettingsFile().update(change)) {
            if (object == HooksObject::added) {
                AgentFileRecord::noteAddedMember(settingsPath, QStringLiteral("hooks"));
            } else if (object == HooksObject::removed) {
                AgentFileRecord::forgetAddedMember(settingsPath, QStringLiteral("hooks"));
            }
        }
    } catch (const ConfigService::ConfigError &error) {
        // Another program rewriting the file says so in its own words: the file is fine, only busy.
        if (error.kind() == ConfigService::ConfigError::Kind::claudeSettingsChanged) {
            throw;
        }
        // The remaining configuration errors are all told to the user as settings that could not
        // be read.
        throw Failure(Failure::Kind::unreadableSettings);
    }
    if (!skipped.isEmpty()) {
        // Thrown after the write on purpose of order: the other cues are already installed, and
        // the failure tells of the first skipped event.
        throw Failure(Failure::Kind::unknownHooksEntry, skipped.front());
    }
}

std::set<SoundCue> SoundCueInstaller::ownSoundCues() const {
    std::optional<json> root;
    try {
        root = claudeSettingsFile().read();
    } catch (...) {
        // Settings that cannot be read count as having no sounds of the user's own.
        return {};
    }
    if (!root || !root->is_object() || !root->contains("hooks") || !(*root)["hooks"].is_object()) {
        return {};
    }
    const json &hooks = (*root)["hooks"];
    std::set<SoundCue> own;
    for (SoundCue cue : allSoundCues) {
        const std::string event = AgentFiles::toUtf8(claudeEvent(cue));
        // The presence test must come first: operator[] on a const json object requires the key to
        // exist.
        if (!hooks.contains(event) || !isArrayOfObjects(hooks[event])) {
            continue;
        }
        const std::optional<QString> cueMatcher = claudeMatcher(cue);
        for (const json &entry : hooks[event]) {
            const auto matcher = entry.find("matcher");
            // An entry without a text matcher applies to each cue of its event, as do "" and "*".
            // Otherwise the cue's matcher must be the whole text or one of its "|" parts:
            // "permission_prompt|idle_prompt" counts for needsPermission and for waiting.
            bool counts = matcher == entry.end() || !matcher->is_string();
            if (!counts) {
                const QString text = AgentFiles::fromUtf8(matcher->get<std::string>());
                counts = text.isEmpty() || text == QLatin1String("*");
                if (!counts && cueMatcher) {
                    counts =
                        text == *cueMatcher || text.split(QLatin1Char('|'), Qt::SkipEmptyParts).contains(*cueMatcher);
                }
            }
            if (!counts) {
                continue;
            }
            const auto handlers = entry.find("hooks");
            if (handlers == entry.end() || !isArrayOfObjects(*handlers)) {
                continue;
            }
            const bool plays = std::any_of(handlers->begin(), handlers->end(), [](const json &handler) {
                const auto command = handler.find("command");
                // The app's own commands are left out, or every installed cue would look like a
                // sound the user had set up.
                return command != handler.end() && command->is_string() && !isOwnCommand(*command) &&
                       playsSound(AgentFiles::fromUtf8(command->get<std::string>()));
            });
            if (plays) {
                own.insert(cue);
                break;
            }
        }
    }
    return own;
}

QStringList SoundCueInstaller::macSounds() const {
    // Starts with the audio files in the user's data folder and adds those named in the user's own
    // Claude hooks. If the settings cannot be read, the first group is still returned.
    QStringList files = audioFiles(platform::Paths::dataHome() + QStringLiteral("/sounds"));
    std::optional<json> root;
    try {
        root = claudeSettingsFile().read();
    } catch (...) {
        root.reset();
    }
    if (root && root->is_object() && root->contains("hooks")) {
        forEachHandler((*root)["hooks"], [&](const std::string &, const json &, const json &handler) {
            const auto command = handler.find("command");
            if (command != handler.end() && command->is_string() && !isOwnCommand(*command)) {
                files.append(parseCommandFiles(AgentFiles::fromUtf8(command->get<std::string>()), homeDirectory_));
            }
        });
    }
    QStringList unique;
    for (const QString &file : files) {
        // Cleaned before comparing, so "/a//b.wav" and "/a/b.wav" count as one file; the first one
        // found keeps its place.
        const QString clean = QDir::cleanPath(file);
        if (!unique.contains(clean)) {
            unique.append(clean);
        }
    }
    // Sorts by file name without the folder. Files of the same name in different folders stay in
    // the order they were found.
    std::stable_sort(unique.begin(), unique.end(), [](const QString &a, const QString &b) {
        return compareLikeFileManager(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    return unique;
}

SoundCueInstaller::RemoveError::RemoveError(QString path, int errorNumber)
    : path_(std::move(path))
    , errorNumber_(errorNumber)
    , what_(userText().toUtf8()) {}

// Also called from the constructor to fill what_, so path_ and errorNumber_ have to be declared
// ahead of it.
QString SoundCueInstaller::RemoveError::userText() const {
    return QStringLiteral("Could not remove %1: %2").arg(path_, qt_error_string(errorNumber_));
}

void SoundCueInstaller::removeFile(const QString &path) {
    // A file that is already gone is an error too. On a symbolic link, unlink removes the link and
    // leaves its target.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        throw RemoveError(path, errno);
    }
}

void SoundCueInstaller::writeAtomically(const QByteArray &bytes, const QString &path) {
    AtomicFile::Options options;
    // Asks for a file that its owner alone may read and write.
    options.mode = 0600;
    AtomicFile::write(path, bytes, options);
}

// ---- All three agents ------------------------------------------------------------------------------------------

std::map<SoundTool, QString> SoundCueInstaller::applyAll(const SoundCueSettings &settings,
                                                         platform::Preferences &preferences) const {
    // Stored first, so a writer's failure never loses the user's choice.
    settings.save(preferences);
    return installAll(settings);
}

std::map<SoundTool, QString> SoundCueInstaller::installAll(const SoundCueSettings &settings) const {
    // Holds an entry just for the agents that failed, so an empty map means that all three went
    // through. Each agent has its own try block, which lets the others proceed when one throws.
    std::map<SoundTool, QString> failures;
    try {
        installClaude(settings);
    } catch (...) {
        // A text here does not mean that nothing was written: installClaude also throws for a
        // skipped event after it has installed the other cues.
        failures[SoundTool::claude] = errorText(std::current_exception());
    }
    try {
        CodexSoundCueInstaller(homeDirectory_, *this, 60).apply(settings);
    } catch (...) {
        failures[SoundTool::codex] = errorText(std::current_exception());
    }
    try {
        VibeSoundCueInstaller(homeDirectory_, *this).apply(settings);
    } catch (...) {
        failures[SoundTool::vibe] = errorText(std::current_exception());
    }
    return failures;
}

} // namespace tarnwick
