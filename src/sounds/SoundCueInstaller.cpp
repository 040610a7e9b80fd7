#include "sounds/SoundCueInstaller.h"

#include "service/FireAndForget.h"
#include "sounds/SoundPack.h"

#include "platform/AtomicFile.h"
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
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/') {
            continue;
        }
        const QByteArray prefix = native.left(i);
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
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

void sortByCodePoints(QStringList &names) {
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toStdString() < b.toStdString(); });
}

// The wildcard rule of file-name patterns: "*" any run of characters, "?" one character, case-sensitive.
bool wildcardMatches(QStringView pattern, QStringView text) {
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = t;
        } else if (starAt >= 0) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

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

SoundCueInstaller::Failure::Failure(Kind kind)
    : kind_(kind)
    , what_(userText().toUtf8()) {}

QString SoundCueInstaller::Failure::userText() const {
    switch (kind_) {
    case Kind::noPlayer:
        break;
    }
    return QStringLiteral("Tarnwick couldn't find a sound player (pw-play, paplay or play), so it set up no sounds.");
}

// ---- Places -------------------------------------------------------------------------------------------------

SoundCueInstaller::SoundCueInstaller(QString homeDirectory, std::optional<QString> soundsDirectory)
    : SoundCueInstaller(std::move(homeDirectory), Locations{soundsDirectory.value_or(QString()), {}, {}, {}}) {}

SoundCueInstaller::SoundCueInstaller(QString homeDirectory, Locations locations)
    : homeDirectory_(std::move(homeDirectory))
    , locations_(std::move(locations)) {
    if (locations_.soundsDirectory.isEmpty()) {
        locations_.soundsDirectory = platform::Paths::applicationSupport() + QStringLiteral("/Sounds");
    }
    if (locations_.resourceDirectory.isEmpty()) {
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
    const QString extension = extensionOf(name).toLower();
    return !extension.isEmpty() && audioExtensions().contains(extension);
}

std::optional<SoundCueInstaller::Player> SoundCueInstaller::player() const {
    const std::pair<const char *, Player::Kind> players[] = {
        {"pw-play", Player::Kind::pwPlay}, {"paplay", Player::Kind::paplay}, {"play", Player::Kind::play}};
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
        if (name.endsWith(QLatin1String(".oga")) && name.size() > 4) {
            names.append(name.chopped(4));
        }
    }
    sortByCodePoints(names);
    return names;
}

QStringList SoundCueInstaller::audioFiles(const QString &folder) {
    QStringList files;
    for (const QString &name : namesIn(folder)) {
        if (isAudioFileName(name)) {
            files.append(joined(folder, name));
        }
    }
    return files;
}

QStringList SoundCueInstaller::parseCommandFiles(const QString &command, const QString &homeDirectory) {
    static const QRegularExpression arithmetic(QStringLiteral("\\$\\(\\([^)]*\\)\\)"));
    // A player standing as a command word: at the start, or after a blank, a command separator, an opening
    // parenthesis or the "/" of its own path, and followed by a blank. "display" is no player.
    static const QRegularExpression playerWord(
        QStringLiteral("(?:^|(?<=[ \\t;&|(/]))(?:afplay|pw-play|paplay|play)(?=[ \\t])"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));

    QString text = command;
    text.replace(arithmetic, QStringLiteral("*"));

    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    for (auto it = playerWord.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        starts.push_back(match.capturedStart());
        ends.push_back(match.capturedEnd());
    }

    QStringList found;
    const QString home =
        homeDirectory.endsWith(QLatin1Char('/')) && homeDirectory.size() > 1 ? homeDirectory.chopped(1) : homeDirectory;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const qsizetype pieceEnd = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const QStringList words = text.mid(ends[i], pieceEnd - ends[i]).split(blanks, Qt::SkipEmptyParts);
        qsizetype w = 0;
        while (w < words.size() && words[w].startsWith(QLatin1Char('-'))) {
            const bool takesValue = words[w] == QLatin1String("-v") || words[w] == QLatin1String("--volume");
            w += takesValue ? 2 : 1;
        }
        if (w >= words.size()) {
            continue;
        }
        QString path = trimmedOf(words[w], QStringLiteral("\"'&;|"));
        if (path.startsWith(QLatin1String("~/"))) {
            path = home + path.mid(1);
        } else if (path.startsWith(QLatin1String("$HOME/"))) {
            path = home + path.mid(5);
        }
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('$'))) {
            continue;
        }
        if (path.contains(QLatin1Char('*'))) {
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
    const QByteArray bytes = readWhole(filePath);

    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    const auto candidateName = [&](int n) {
        const QString stem = n < 2 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
    };

    QString candidate = candidateName(1);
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
    if (std::isnan(clamped) || clamped < 0.05) {
        clamped = 0.05;
    } else if (clamped > 1.0) {
        clamped = 1.0;
    }
    return QString::asprintf("%.2f", clamped);
}

QString SoundCueInstaller::shellQuoted(const QString &path) {
    QString quoted = path;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList SoundCueInstaller::volumeArguments(Player::Kind kind, const QString &volumeText) {
    switch (kind) {
    case Player::Kind::pwPlay:
        return {QStringLiteral("--volume"), volumeText};
    case Player::Kind::paplay:
        // paplay counts the volume in steps of 1/65536 of full scale.
        return {QStringLiteral("--volume=%1").arg(std::lround(volumeText.toDouble() * 65536.0))};
    case Player::Kind::play:
        break;
    }
    return {QStringLiteral("-q"), QStringLiteral("-v"), volumeText};
}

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
    if (quoted.size() == 1) {
        play = playerText + QLatin1Char(' ') + quoted.front();
    } else {
        // A pick at play time. dash has no $RANDOM: two bytes of /dev/urandom stand in for it.
        play = QStringLiteral("set -- ") + quoted.join(QLatin1Char(' ')) +
               QStringLiteral("; shift $(( $(od -An -N2 -tu2 /dev/urandom) % ") + QString::number(quoted.size()) +
               QStringLiteral(" )); ") + playerText + QStringLiteral(" \"$1\"");
    }
    const QString tail = background ? QStringLiteral(" >/dev/null 2>&1 &") : QStringLiteral(" >/dev/null 2>&1;");

    QString body;
    if (quietTimes.empty()) {
        body = play + tail;
    } else {
        QStringList tests;
        for (const QuietTime &quietTime : quietTimes) {
            tests.append(quietTime.shellTest());
        }
        body = QStringLiteral("t=$(date +%H%M); if ! { ") + tests.join(QStringLiteral(" || ")) +
               QStringLiteral("; }; then ") + play + tail + QStringLiteral(" fi");
        if (!background) {
            body += QLatin1Char(';');
        }
    }
    if (!background) {
        body += QStringLiteral(" exit 0;");
    }
    return body + QLatin1Char(' ') + QString::fromLatin1(marker);
}

std::map<SoundCue, QString> SoundCueInstaller::commands(const std::map<SoundCue, SoundCueSettings::Entry> &cues,
                                                        const std::vector<QuietTime> &quietTimes, bool background,
                                                        double volume) const {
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
            if (const std::optional<QString> path = resolveFile(candidate)) {
                paths.append(*path);
            }
        }
        if (paths.isEmpty()) {
            continue;
        }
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
        file = builtInFile(choice.value);
        break;
    case SoundChoice::Kind::system:
    case SoundChoice::Kind::custom:
        file = resolveFile(choice); // neither copies anything
        break;
    }
    const std::optional<Player> found = player();
    if (!file || !found || !QFileInfo(*file).isFile()) {
        return std::nullopt;
    }
    platform::ProcessRequest request;
    request.program = found->path;
    request.arguments = volumeArguments(found->kind, volumeText(volume));
    request.arguments.append(*file);
    request.timeout = std::chrono::seconds(30);
    return request;
}

namespace {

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

} // namespace tarnwick
