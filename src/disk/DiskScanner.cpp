#include "disk/DiskScanner.h"

#include "crew/team/TeamScanner.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessTable.h"
#include "platform/RegularFile.h"
#include "worktrees/FolderSize.h"
#include "worktrees/SessionLog.h"
#include "worktrees/Worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// Larger files than these are no info.plist or package.json.
constexpr qint64 propertyListLimit = qint64(1) << 20;
constexpr qint64 packageJsonLimit = qint64(4) << 20;
// A command line longer than this is cut; only its start is looked at.
constexpr qint64 commandLineLimit = qint64(256) << 10;
constexpr std::chrono::seconds toolTimeout{60};

QString join(const QString &folder, const QString &name) {
    return folder + QLatin1Char('/') + name;
}

bool usedWithin(const std::optional<QDateTime> &lastUsed, const QDateTime &now, qint64 seconds) {
    return !lastUsed || now.toMSecsSinceEpoch() - lastUsed->toMSecsSinceEpoch() < seconds * 1000;
}

std::optional<QDateTime> latest(const QList<std::optional<QDateTime>> &dates) {
    std::optional<QDateTime> newest;
    for (const std::optional<QDateTime> &date : dates) {
        if (date && (!newest || *date > *newest)) {
            newest = date;
        }
    }
    return newest;
}

// The path with its links resolved and standardised; the cleaned path itself when it cannot be resolved.
QString resolved(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Something is there, following links. A path the system will not say anything about counts as there, so that
// nothing is offered for removal because its project merely could not be seen.
bool exists(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

bool isSessionId(const QString &name) {
    // The 8-4-4-4-12 form only: QUuid also takes braces and other forms.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(name).hasMatch();
}

const QRegularExpression &customTitlePattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"("type":"custom-title","customTitle":("(?:[^"\\]|\\.)*"))"));
    return pattern;
}

// A JSON string literal, quotes included, as its text; none when it does not decode or is empty.
std::optional<QString> decodedTitle(const QString &literal) {
    const nlohmann::json value = nlohmann::json::parse(literal.toStdString(), nullptr, false);
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString homeWithTilde(const QString &path, const QString &home) {
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

} // namespace

QString DiskScanner::description(Failure failure) {
    switch (failure) {
    case Failure::notKnown:
        return QStringLiteral("It is not where the app looks for leftovers.");
    case Failure::changed:
        return QStringLiteral("It has come into use since it was checked.");
    case Failure::simctlFailed:
        return QStringLiteral("Xcode could not delete it. Is Simulator using it?");
    }
    return {};
}

DiskScanner::Places DiskScanner::Places::standard() {
    const QString home = QDir::cleanPath(platform::Paths::home());
    Places places;
    places.scratch = QStringLiteral("/tmp/claude-") + QString::number(::getuid());
    places.stores = versionStores(home);
    places.derivedData = home + QStringLiteral("/Library/Developer/Xcode/DerivedData");
    places.npx = home + QStringLiteral("/.npm/_npx");
    places.simulators = home + QStringLiteral("/Library/Developer/CoreSimulator/Devices");
    places.simctl = simctlPath();
    return places;
}

QList<DiskScanner::VersionStore> DiskScanner::versionStores(const QString &home) {
    const QString cleanHome = QDir::cleanPath(home);
    const QString config =
        cleanHome == platform::Paths::home() ? platform::Paths::configHome() : cleanHome + QStringLiteral("/.config");
    return {
        {cleanHome + QStringLiteral("/.local/share/claude/versions"), QStringLiteral("Command line"),
         resolved(cleanHome + QStringLiteral("/.local/bin/claude"))},
        {config + QStringLiteral("/Claude/claude-code"), QStringLiteral("Desktop app"), std::nullopt},
    };
}

QList<DiskItem> DiskScanner::scan(const Places &places, const QString &claudeDirectory, const QDateTime &now,
                                  const QStringList &protectedFolders, bool allowed, const System &system) {
    QList<DiskItem> found;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        found += items(kind, places, claudeDirectory, now, protectedFolders, allowed, system);
    }
    return found;
}

QList<DiskItem> DiskScanner::items(DiskItem::Kind kind, const Places &places, const QString &claudeDirectory,
                                   const QDateTime &now, const QStringList &protectedFolders, bool allowed,
                                   const System &system) {
    QList<DiskItem> items;
    switch (kind) {
    case DiskItem::Kind::scratch:
        items = scratchItems(places.scratch, claudeDirectory, now);
        break;
    case DiskItem::Kind::version:
        items = versionItems(places.stores, runningCommands(system.procRoot));
        break;
    case DiskItem::Kind::build: {
        LookCache cache;
        const LookTest look = [&](const QString &path) {
            return mayLook(path, protectedFolders, allowed, cache, system);
        };
        for (const QString &name : contents(places.derivedData)) {
            if (std::optional<DiskItem> item =
                    derivedDataItem(name, places.derivedData, look, now, system.mountRoots)) {
                items.append(std::move(*item));
            }
        }
        break;
    }
    case DiskItem::Kind::npx: {
        const QStringList commands = commandLines(system.procRoot);
        for (const QString &name : contents(places.npx)) {
            if (std::optional<DiskItem> item = npxItem(name, places.npx, commands, now)) {
                items.append(std::move(*item));
            }
        }
        break;
    }
    case DiskItem::Kind::simulator:
        // No simulator tool on Linux (simctl is always absent): nothing to list.
        break;
    }
    return items;
}

QList<DiskItem> DiskScanner::scan(const Places &places, const QString &claudeDirectory, const QDateTime &now,
                                  const QStringList &protectedFolders, bool allowed) {
    return scan(places, claudeDirectory, now, protectedFolders, allowed, System());
}

bool DiskScanner::isSafeScratchRoot(const QString &scratch) {
    struct stat info {};
    if (scratch.isEmpty() || ::lstat(QFile::encodeName(scratch).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QList<DiskItem> DiskScanner::scratchItems(const QString &scratch, const QString &claudeDirectory,
                                          const QDateTime &now) {
    QList<DiskItem> items;
    if (!isSafeScratchRoot(scratch)) {
        return items;
    }
    const QHash<QString, QString> logs = sessionFiles(join(claudeDirectory, QStringLiteral("projects")));
    const Worktree::ToolRoots toolRoots = Worktree::otherToolRoots(QDir::cleanPath(platform::Paths::home()));
    for (const QString &name : contents(scratch)) {
        const QString folder = join(scratch, name);
        if (!isDirectory(folder)) {
            continue;
        }
        QStringList sessions;
        for (const QString &entry : contents(folder)) {
            if (isSessionId(entry) && isDirectory(join(folder, entry))) {
                sessions.append(entry);
            }
        }
        if (sessions.isEmpty()) {
            DiskItem item;
            item.path = folder;
            item.kind = DiskItem::Kind::scratch;
            item.title = name;
            item.state = DiskItem::State::kept(DiskItem::unknown());
            item.lastUsed = modificationDate(folder);
            items.append(std::move(item));
            continue;
        }
        for (const QString &session : sessions) {
            DiskItem item;
            item.path = join(folder, session);
            item.kind = DiskItem::Kind::scratch;
            const QString log = logs.value(session.toLower());
            QList<std::optional<QDateTime>> dates;
            if (!log.isEmpty()) {
                dates.append(modificationDate(log));
            }
            dates += lastTouched(item.path);
            item.lastUsed = latest(dates);
            item.title = QStringLiteral("Untitled session");
            if (!log.isEmpty()) {
                if (std::optional<QString> title = sessionTitle(log)) {
                    item.title = *title;
                }
                const QStringList directories = SessionLog::workingDirectories(log, false);
                if (!directories.isEmpty()) {
                    item.detail = TeamScanner::projectFolder(directories.first(), toolRoots);
                }
            }
            item.state = usedWithin(item.lastUsed, now, recentUseSeconds) ? DiskItem::State::kept(DiskItem::inUse())
                                                                          : DiskItem::State::clearable();
            items.append(std::move(item));
        }
    }
    return items;
}

QList<DiskItem> DiskScanner::versionItems(const QList<VersionStore> &stores, const QStringList &running) {
    QList<DiskItem> items;
    for (const VersionStore &store : stores) {
        QStringList versions;
        for (const QString &name : contents(store.folder)) {
            if (isVersionName(name)) {
                versions.append(name);
            }
        }
        std::stable_sort(versions.begin(), versions.end(), &versionPrecedes);
        const std::optional<QString> current =
            store.current ? std::optional<QString>(resolved(*store.current)) : std::nullopt;
        for (const QString &version : versions) {
            const QString path = join(store.folder, version);
            const QString entry = resolved(path);
            const QString inside = entry + QLatin1Char('/');
            const bool inUse = std::any_of(running.begin(), running.end(), [&](const QString &executable) {
                return executable == entry || executable.startsWith(inside);
            });
            DiskItem item;
            item.path = path;
            item.kind = DiskItem::Kind::version;
            item.title = QStringLiteral("Claude Code ") + version;
            item.detail = store.label;
            if (inUse) {
                item.state = DiskItem::State::kept(DiskItem::inUse());
            } else if ((current && *current == entry) || version == versions.last()) {
                item.state = DiskItem::State::kept(DiskItem::current());
            }
            item.lastUsed = modificationDate(path);
            items.append(std::move(item));
        }
    }
    return items;
}

std::optional<DiskItem> DiskScanner::derivedDataItem(const QString &name, const QString &derivedData,
                                                     const LookTest &mayLook, const QDateTime &now,
                                                     const QList<DiskAccess::MountRoot> &mountRoots) {
    if (!isSingleComponent(name)) {
        return std::nullopt;
    }
    const QString folder = join(derivedData, name);
    if (!isDirectory(folder)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> plist =
        platform::RegularFile::bytes(join(folder, QStringLiteral("info.plist")), 0, propertyListLimit);
    if (!plist) {
        return std::nullopt;
    }
    const std::optional<QString> workspace = workspacePath(*plist);
    if (!workspace || !workspace->startsWith(QLatin1Char('/')) || !mayLook(*workspace) || exists(*workspace) ||
        isOnMissingVolume(*workspace, mountRoots)) {
        return std::nullopt;
    }
    DiskItem item;
    item.path = folder;
    item.kind = DiskItem::Kind::build;
    item.title = projectName(name);
    item.detail = homeWithTilde(*workspace, QDir::cleanPath(platform::Paths::home()));
    item.lastUsed = modificationDate(folder);
    item.state = usedWithin(item.lastUsed, now, recentUseSeconds) ? DiskItem::State::kept(DiskItem::inUse())
                                                                  : DiskItem::State::clearable();
    return item;
}

std::optional<DiskItem> DiskScanner::npxItem(const QString &name, const QString &npx, const QStringList &commands,
                                             const QDateTime &now) {
    if (!isSingleComponent(name)) {
        return std::nullopt;
    }
    const QString entry = join(npx, name);
    const QString packageJson = join(entry, QStringLiteral("package.json"));
    if (!isDirectory(entry) || !QFileInfo::exists(packageJson)) {
        return std::nullopt;
    }
    DiskItem item;
    item.path = entry;
    item.kind = DiskItem::Kind::npx;
    item.lastUsed = latest({modificationDate(entry), modificationDate(packageJson),
                            modificationDate(join(entry, QStringLiteral("node_modules"))),
                            modificationDate(join(entry, QStringLiteral("node_modules/.package-lock.json")))});
    const QString inside = entry + QLatin1Char('/');
    if (std::any_of(commands.begin(), commands.end(),
                    [&](const QString &command) { return command.contains(inside); })) {
        item.state = DiskItem::State::kept(DiskItem::inUse());
    } else if (usedWithin(item.lastUsed, now, npxRecentUseSeconds)) {
        item.state = DiskItem::State::kept(DiskItem::recent());
    }
    item.title = npxToolNames(packageJson).value_or(name);
    return item;
}

bool DiskScanner::mayLook(const QString &path, const QStringList &protectedFolders, bool allowed, LookCache &cache,
                          const System &system) {
    const std::optional<QString> folder = DiskAccess::protectedFolder(path, protectedFolders);
    if (!folder) {
        return true;
    }
    if (!allowed) {
        return false;
    }
    if (const auto known = cache.constFind(*folder); known != cache.constEnd()) {
        return *known;
    }
    const bool value = !DiskAccess::isBlocked(*folder, DiskAccess::mountRootFolders(system.mountRoots), system.lister);
    cache.insert(*folder, value);
    return value;
}

QStringList DiskScanner::runningCommands(const QString &procRoot) {
    QSet<QString> seen;
    QStringList executables;
    for (const platform::ProcessTable::Process &process : platform::ProcessTable(procRoot).processes()) {
        if (!process.exe.startsWith(QLatin1Char('/'))) {
            continue;
        }
        const QString path = resolved(process.exe);
        if (!seen.contains(path)) {
            seen.insert(path);
            executables.append(path);
        }
    }
    return executables;
}

QStringList DiskScanner::commandLines(const QString &procRoot) {
    QStringList lines;
    for (const QString &name : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); })) {
            continue;
        }
        QFile file(join(join(procRoot, name), QStringLiteral("cmdline")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray bytes = file.read(commandLineLimit);
        bytes.replace('\0', ' ');
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

QHash<QString, QString> DiskScanner::sessionFiles(const QString &projectsFolder) {
    QHash<QString, QString> index;
    for (const QString &project : contents(projectsFolder)) {
        const QString folder = join(projectsFolder, project);
        for (const QString &name : contents(folder)) {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot < 0 || QStringView(name).mid(dot + 1) != QLatin1String("jsonl")) {
                continue;
            }
            index.insert(name.left(dot).toLower(), join(folder, name));
        }
    }
    return index;
}

std::optional<QString> DiskScanner::sessionTitle(const QString &logPath) {
    const QRegularExpression &pattern = customTitlePattern();
    QString last;
    for (auto matches = pattern.globalMatch(SessionLog::readTail(logPath, true)); matches.hasNext();) {
        last = matches.next().captured(1);
    }
    if (std::optional<QString> title = decodedTitle(last)) {
        return title;
    }
    const QRegularExpressionMatch first = pattern.match(SessionLog::readTail(logPath, false));
    return first.hasMatch() ? decodedTitle(first.captured(1)) : std::nullopt;
}

QList<std::optional<QDateTime>> DiskScanner::lastTouched(const QString &folder) {
    QList<std::optional<QDateTime>> dates{modificationDate(folder)};
    for (const QString &name : contents(folder)) {
        const QString entry = join(folder, name);
        dates.append(modificationDate(entry));
        for (const QString &inner : contents(entry)) {
            dates.append(modificationDate(join(entry, inner)));
        }
    }
    return dates;
}

std::optional<QDateTime> DiskScanner::modificationDate(const QString &path) {
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000,
                                          Qt::UTC);
}

QStringList DiskScanner::contents(const QString &folder) {
    QList<QByteArray> names;
    // O_NOFOLLOW: a link in a folder's place is no folder to list.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    DIR *listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return {};
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(listing, ::closedir);
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    // Byte order of UTF-8 is code point order.
    std::sort(names.begin(), names.end());
    QStringList result;
    result.reserve(names.size());
    for (const QByteArray &name : names) {
        result.append(QFile::decodeName(name));
    }
    return result;
}

bool DiskScanner::isDirectory(const QString &path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DiskScanner::isVersionName(const QString &name) {
    const QList<QStringView> parts = QStringView(name).split(QLatin1Char('.'));
    if (parts.size() < 2) {
        return false;
    }
    for (const QStringView part : parts) {
        if (part.isEmpty()) {
            return false;
        }
        for (const char32_t code : part.toUcs4()) {
            if (!QChar::isNumber(code)) {
                return false;
            }
        }
    }
    return true;
}

bool DiskScanner::versionPrecedes(const QString &a, const QString &b) {
    const auto numbers = [](const QString &text) {
        QList<qint64> values;
        for (const QStringView part : QStringView(text).split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 value = part.toLongLong(&ok, 10);
            values.append(ok ? value : 0);
        }
        return values;
    };
    const QList<qint64> left = numbers(a);
    const QList<qint64> right = numbers(b);
    for (qsizetype at = 0; at < std::max(left.size(), right.size()); ++at) {
        const qint64 l = left.value(at, 0);
        const qint64 r = right.value(at, 0);
        if (l != r) {
            return l < r;
        }
    }
    return false;
}

QString DiskScanner::projectName(const QString &derivedDataFolder) {
    const qsizetype dash = derivedDataFolder.lastIndexOf(QLatin1Char('-'));
    if (dash <= 0) {
        return derivedDataFolder;
    }
    for (const char32_t code : QStringView(derivedDataFolder).mid(dash + 1).toUcs4()) {
        if (!QChar::isLetter(code)) {
            return derivedDataFolder;
        }
    }
    return derivedDataFolder.left(dash);
}

bool DiskScanner::isOnMissingVolume(const QString &path, const QList<DiskAccess::MountRoot> &mountRoots) {
    for (const DiskAccess::MountRoot &root : mountRoots) {
        if (root.folder.isEmpty() || root.depth < 1 || !path.startsWith(root.folder + QLatin1Char('/'))) {
            continue;
        }
        const QStringList parts = path.mid(root.folder.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() < root.depth) {
            return false;
        }
        return !exists(root.folder + QLatin1Char('/') + parts.first(root.depth).join(QLatin1Char('/')));
    }
    return false;
}

std::optional<QString> DiskScanner::npxToolNames(const QString &packageJson) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(packageJson, 0, packageJsonLimit);
    if (!bytes) {
        return std::nullopt;
    }
    const nlohmann::json document = nlohmann::json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto dependencies = document.find("dependencies");
    if (dependencies == document.end() || !dependencies->is_object() || dependencies->empty()) {
        return std::nullopt;
    }
    // The object's keys come in byte order, which for UTF-8 is code point order.
    QStringList names;
    for (auto entry = dependencies->begin(); entry != dependencies->end(); ++entry) {
        names.append(QString::fromStdString(entry.key()));
    }
    return names.join(QStringLiteral(", "));
}

std::optional<QString> DiskScanner::workspacePath(const QByteArray &propertyList) {
    QXmlStreamReader reader(propertyList);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("plist") || !reader.readNextStartElement() ||
        reader.name() != QLatin1String("dict")) {
        return std::nullopt;
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("key")) {
            return std::nullopt;
        }
        const QString key = reader.readElementText();
        if (!reader.readNextStartElement()) {
            return std::nullopt;
        }
        if (key == QLatin1String("WorkspacePath")) {
            if (reader.name() != QLatin1String("string")) {
                return std::nullopt;
            }
            const QString value = reader.readElementText();
            return reader.hasError() ? std::nullopt : std::optional<QString>(value);
        }
        reader.skipCurrentElement();
    }
    return std::nullopt;
}

qint64 DiskScanner::size(const QString &path) {
    if (isDirectory(path)) {
        return FolderSize::freed(path).value_or(0);
    }
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    // A file with other links keeps its data on the disk when this one goes.
    return info.st_nlink > 1 ? 0 : qint64(info.st_blocks) * 512;
}

std::optional<QString> DiskScanner::run(const QString &program, const QStringList &arguments) {
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = toolTimeout;
    request.errorOutput = platform::ProcessRequest::ErrorOutput::Null;
    const platform::ProcessResult result = platform::ProcessRunner::runAndWait(request);
    if (!result.succeeded()) {
        return std::nullopt;
    }
    return QString::fromUtf8(result.stdoutData);
}

bool DiskScanner::isSingleComponent(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

} // namespace tarnwick
