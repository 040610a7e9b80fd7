#include "disk/SyncedFolders.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace tarnwick {

namespace {

using platform::RegularFile;

// UTF-8 as it stands: a U+FEFF at the start is part of the text (QString::fromUtf8 would drop it, and a path
// such as "\uFEFF/home" would pass for an absolute one).
QString exactUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// A settings file's bytes; none when it is missing, not a regular file or larger than any client writes.
std::optional<QByteArray> settingsFile(const QString &path) {
    return RegularFile::bytes(path, 0, SyncedFolders::maxSettingsBytes);
}

// A path as the clients write it. With a home, "~" and "~/…" stand for it (another user's "~name" is not ours
// to resolve); without one only absolute paths count. None for a relative path or the file system's root.
std::optional<QString> folderPath(const QString &written, const QString &home) {
    QString path = written;
    if (home.isEmpty()) {
        // Written out in full by the client.
    } else if (path == QLatin1String("~")) {
        path = home;
    } else if (path.startsWith(QLatin1String("~/"))) {
        path = home + path.mid(1);
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    path = QDir::cleanPath(path);
    if (path == QLatin1String("/")) {
        return std::nullopt;
    }
    return path;
}

// The file's lines without their ends, whether they end in "\n" or "\r\n".
QList<QByteArray> lines(const QByteArray &bytes) {
    QList<QByteArray> list = bytes.split('\n');
    for (QByteArray &line : list) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return list;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A value of a Qt settings file in INI form: quoted parts and backslash escapes undone, outer blanks dropped.
// None for a value that splits into a list (an unquoted comma) or ends inside a quote or an escape.
std::optional<QString> iniValue(const QByteArray &raw) {
    const QByteArray value = raw.trimmed();
    QString text;
    QByteArray pending; // UTF-8 bytes not turned into text yet
    const auto flush = [&] {
        // A U+FEFF right after an escape is part of the name, not a byte-order mark to drop.
        text += exactUtf8(pending);
        pending.clear();
    };
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted) {
            return std::nullopt;
        }
        if (c != '\\') {
            pending += c;
            continue;
        }
        if (++i >= value.size()) {
            return std::nullopt;
        }
        const char escaped = value[i];
        switch (escaped) {
        case 'a':
            pending += '\a';
            break;
        case 'b':
            pending += '\b';
            break;
        case 'f':
            pending += '\f';
            break;
        case 'n':
            pending += '\n';
            break;
        case 'r':
            pending += '\r';
            break;
        case 't':
            pending += '\t';
            break;
        case 'v':
            pending += '\v';
            break;
        case 'x': {
            char16_t code = 0;
            qsizetype digits = 0;
            while (i + 1 < value.size() && hexValue(value[i + 1]) >= 0 && digits < 4) {
                code = char16_t(code * 16 + hexValue(value[++i]));
                ++digits;
            }
            if (digits == 0) {
                return std::nullopt;
            }
            // One UTF-16 unit, as Qt writes them: a pair of escapes makes a character beyond the first plane.
            flush();
            text += QChar(char16_t(code));
            break;
        }
        default:
            // "\\", "\"" and "\0" style escapes stand for the character itself.
            pending += escaped == '0' ? '\0' : escaped;
            break;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    flush();
    return text;
}

// A mount table field with its octal escapes ("\040" for a space) undone.
QByteArray mountField(const QByteArray &field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool octal = digits.size() == 3;
            for (const char d : digits) {
                octal = octal && d >= '0' && d <= '7';
            }
            if (octal) {
                out += char(digits.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

void add(QList<SyncedFolders::Root> &roots, const QStringList &paths, const QString &tool) {
    for (const QString &path : paths) {
        roots.append({path, tool});
    }
}

} // namespace

SyncedFolders::Places SyncedFolders::places(const QString &home, const QString &procRoot) {
    Places places;
    places.home = home;
    const bool own = home == platform::Paths::home();
    places.configHome = own ? platform::Paths::configHome() : home + QStringLiteral("/.config");
    places.stateHome = own ? platform::Paths::stateHome() : home + QStringLiteral("/.local/state");
    places.mounts = procRoot + QStringLiteral("/self/mounts");
    return places;
}

QStringList SyncedFolders::dropboxFolders(const QByteArray &infoJson) {
    const nlohmann::json document = nlohmann::json::parse(infoJson.constBegin(), infoJson.constEnd(), nullptr, false);
    QStringList folders;
    if (!document.is_object()) {
        return folders;
    }
    for (const char *account : {"personal", "business"}) {
        const auto found = document.find(account);
        if (found == document.end() || !found->is_object()) {
            continue;
        }
        const auto path = found->find("path");
        if (path != found->end() && path->is_string()) {
            const std::string &text = path->get_ref<const std::string &>();
            if (const auto folder =
                    folderPath(exactUtf8(QByteArrayView(text.data(), qsizetype(text.size()))), QString())) {
                folders.append(*folder);
            }
        }
    }
    return folders;
}

QStringList SyncedFolders::desktopClientFolders(const QByteArray &settings) {
    // "0\Folders\1\localPath=/home/me/Nextcloud/"; folders with virtual files keep their own list.
    static const QRegularExpression key(QStringLiteral(R"(^\d+\\(Folders|FoldersWithPlaceholders)\\\d+\\localPath$)"));
    QStringList folders;
    QString section;
    for (const QByteArray &line : lines(settings)) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) {
            continue;
        }
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']')) {
                return {};
            }
            section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (equals < 0) {
            return {};
        }
        if (section != QLatin1String("Accounts") ||
            !key.match(QString::fromUtf8(trimmed.left(equals).trimmed())).hasMatch()) {
            continue;
        }
        const std::optional<QString> value = iniValue(trimmed.mid(equals + 1));
        if (!value) {
            return {};
        }
        if (const auto folder = folderPath(*value, QString())) {
            folders.append(*folder);
        }
    }
    return folders;
}

QStringList SyncedFolders::syncthingFolders(const QByteArray &configXml, const QString &home) {
    QXmlStreamReader reader(configXml);
    QStringList folders;
    int depth = 0;
    bool inConfiguration = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                inConfiguration = reader.name() == QLatin1String("configuration");
            } else if (depth == 2 && inConfiguration && reader.name() == QLatin1String("folder")) {
                // Only the configuration's own folders: the one under <defaults> is a template, not a folder.
                if (const auto folder = folderPath(reader.attributes().value(QLatin1String("path")).toString(), home)) {
                    folders.append(*folder);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        return {};
    }
    return folders;
}

QStringList SyncedFolders::oneDriveFolders(const QByteArray &config, const QString &home, bool signedIn) {
    std::optional<QString> syncDir;
    for (const QByteArray &line : lines(config)) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) {
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (equals < 0) {
            return {};
        }
        if (trimmed.left(equals).trimmed() != "sync_dir") {
            continue;
        }
        QByteArray value = trimmed.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        } else if (value.contains('"')) {
            return {};
        }
        syncDir = exactUtf8(value);
    }
    if (!syncDir) {
        if (!signedIn) {
            return {};
        }
        syncDir = QStringLiteral("~/OneDrive");
    }
    if (const auto folder = folderPath(*syncDir, home)) {
        return {*folder};
    }
    return {};
}

QList<SyncedFolders::Root> SyncedFolders::mountedFolders(const QByteArray &mounts) {
    QList<Root> roots;
    for (const QByteArray &line : lines(mounts)) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3) {
            continue;
        }
        QString tool;
        if (fields[2] == "fuse.rclone") {
            tool = QStringLiteral("rclone");
        } else if (fields[2] == "fuse.onedriver") {
            tool = QStringLiteral("OneDrive");
        } else {
            continue;
        }
        if (const auto folder = folderPath(QFile::decodeName(mountField(fields[1])), QString())) {
            roots.append({*folder, tool});
        }
    }
    return roots;
}

QList<SyncedFolders::Root> SyncedFolders::syncedRoots(const Places &places) {
    QList<Root> found;
    if (const auto info = settingsFile(places.home + QStringLiteral("/.dropbox/info.json"))) {
        add(found, dropboxFolders(*info), QStringLiteral("Dropbox"));
    }
    if (const auto settings = settingsFile(places.configHome + QStringLiteral("/Nextcloud/nextcloud.cfg"))) {
        add(found, desktopClientFolders(*settings), QStringLiteral("Nextcloud"));
    }
    if (const auto settings = settingsFile(places.configHome + QStringLiteral("/ownCloud/owncloud.cfg"))) {
        add(found, desktopClientFolders(*settings), QStringLiteral("ownCloud"));
    }

    const QString oneDrive = places.configHome + QStringLiteral("/onedrive");
    const RegularFile::Result config = RegularFile::read(oneDrive + QStringLiteral("/config"), 0, maxSettingsBytes);
    // Without a config file the client syncs its default folder; one it cannot read tells nothing.
    if (config.state == RegularFile::State::readable || config.state == RegularFile::State::missing) {
        const bool signedIn =
            RegularFile::read(oneDrive + QStringLiteral("/refresh_token"), 0, maxSettingsBytes).state ==
            RegularFile::State::readable;
        add(found, oneDriveFolders(config.bytes, places.home, signedIn), QStringLiteral("OneDrive"));
    }

    // Syncthing keeps its settings in the config folder while one is there, else in the state folder.
    for (const QString &folder : {places.configHome, places.stateHome}) {
        const RegularFile::Result xml =
            RegularFile::read(folder + QStringLiteral("/syncthing/config.xml"), 0, maxSettingsBytes);
        if (xml.state == RegularFile::State::missing) {
            continue;
        }
        if (xml.state == RegularFile::State::readable) {
            add(found, syncthingFolders(xml.bytes, places.home), QStringLiteral("Syncthing"));
        }
        break;
    }

    if (const auto mounts = settingsFile(places.mounts)) {
        found += mountedFolders(*mounts);
    }

    QList<Root> roots;
    QSet<QString> seen;
    for (const Root &root : found) {
        if (!seen.contains(root.path)) {
            seen.insert(root.path);
            roots.append(root);
        }
    }
    // A longer path first: a folder inside another synced one is matched before it.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Root &a, const Root &b) { return a.path.size() > b.path.size(); });
    return roots;
}

QString SyncedFolders::prompt(const QString &path) {
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return QStringLiteral("Move the repository at ") + path + QStringLiteral(" to ~/Code/") + name +
           QStringLiteral(". Check no session or dev server is using it first, ") +
           QStringLiteral("then move it, run `git worktree repair` so its worktrees point at the new place, and tell "
                          "me what else referenced the old path.");
}

} // namespace tarnwick
