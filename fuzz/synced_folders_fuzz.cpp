// The sync clients' settings the disk page reads to find synced folders: Dropbox's info.json, Nextcloud's and
// ownCloud's .cfg, the onedrive client's config, Syncthing's config.xml and the mount table (links
// tarnwick_fuzz_core). The first input byte picks the reader (its low bits) and the form of the rest (its top bit):
// - the bytes as they are: whatever a reader returns is an absolute, clean path other than "/"; Dropbox's file is
//   read again by simdjson and must give the same folders;
// - a file written from the rest's pieces (split at zero bytes) the way the client itself writes it: by QSettings
//   for the desktop clients, by QJsonDocument for Dropbox, with Go's XML escaping for Syncthing, in the onedrive
//   client's `key = "value"` form, and with the kernel's octal escapes for the mount table. Each reader must then
//   find exactly the folders written (those that are absolute paths), and nothing from Syncthing's template
//   folder or from mounts of other file systems.
#include "FuzzSupport.h"
#include "SecondReader.h"

#include "disk/SyncedFolders.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <optional>

using namespace tarnwick;

namespace {

const QString home = QStringLiteral("/home/fuzz");

enum class Reader { dropbox, desktopClient, oneDrive, syncthing, mounts };
constexpr int readerCount = 5;

// A folder as the clients mean it: "~" and "~/…" stand for the home folder where the client allows it, and only
// an absolute path other than the root counts, cleaned.
std::optional<QString> expectedFolder(QString written, bool tilde) {
    if (tilde && written == QLatin1String("~")) {
        written = home;
    } else if (tilde && written.startsWith(QLatin1String("~/"))) {
        written = home + written.mid(1);
    }
    if (!written.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QString clean = QDir::cleanPath(written);
    if (clean == QLatin1String("/")) {
        return std::nullopt;
    }
    return clean;
}

QStringList expectedFolders(const QStringList &written, bool tilde) {
    QStringList folders;
    for (const QString &path : written) {
        if (const auto folder = expectedFolder(path, tilde)) {
            folders.append(*folder);
        }
    }
    return folders;
}

void checkPaths(const QStringList &paths, std::string_view what) {
    for (const QString &path : paths) {
        fuzz::check(path.startsWith(QLatin1Char('/')) && path != QLatin1String("/") && QDir::cleanPath(path) == path,
                    what);
    }
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

QStringList folderPaths(const QList<SyncedFolders::Root> &roots) {
    QStringList paths;
    for (const SyncedFolders::Root &root : roots) {
        paths.append(root.path);
    }
    return paths;
}

// Dropbox's folders as simdjson reads the file: "personal" then "business", each an object with a string "path".
std::optional<QStringList> dropboxBySimdjson(const QByteArray &bytes) {
    const fuzz::SimdDocument document(bytes);
    if (document.undecided()) {
        return std::nullopt;
    }
    QStringList written;
    if (!document.isJson()) {
        return written;
    }
    for (const char *account : {"personal", "business"}) {
        const auto found = fuzz::lastMember(document.root(), account);
        const auto path = found ? fuzz::lastMember(*found, "path") : std::nullopt;
        std::string_view text;
        if (path && path->get(text) == simdjson::SUCCESS) {
            written.append(fuzz::exactText(QByteArrayView(text.data(), qsizetype(text.size()))));
        }
    }
    return expectedFolders(written, false);
}

void readAsTheyAre(Reader reader, const QByteArray &bytes) {
    switch (reader) {
    case Reader::dropbox: {
        const QStringList folders = SyncedFolders::dropboxFolders(bytes);
        checkPaths(folders, "a Dropbox folder is not an absolute, clean path");
        if (const auto second = dropboxBySimdjson(bytes)) {
            fuzz::check(folders == *second, "simdjson finds other Dropbox folders in info.json");
        }
        break;
    }
    case Reader::desktopClient:
        checkPaths(SyncedFolders::desktopClientFolders(bytes), "a desktop client's folder is not an absolute path");
        break;
    case Reader::oneDrive:
        for (const bool signedIn : {false, true}) {
            checkPaths(SyncedFolders::oneDriveFolders(bytes, home, signedIn), "a OneDrive folder is not absolute");
        }
        break;
    case Reader::syncthing:
        checkPaths(SyncedFolders::syncthingFolders(bytes, home), "a Syncthing folder is not an absolute path");
        break;
    case Reader::mounts: {
        const QList<SyncedFolders::Root> roots = SyncedFolders::mountedFolders(bytes);
        checkPaths(folderPaths(roots), "a mounted folder is not an absolute path");
        for (const SyncedFolders::Root &root : roots) {
            fuzz::check(root.tool == QLatin1String("rclone") || root.tool == QLatin1String("OneDrive"),
                        "a mount of another file system counts as synced");
        }
        break;
    }
    }
}

// The pieces as text; a piece whose first byte is even is made absolute, so most name folders.
QStringList pathsOf(const QByteArray &rest, bool oneLine) {
    QStringList paths;
    for (const QByteArray &piece : rest.split('\0')) {
        if (paths.size() == 8) {
            break;
        }
        QString path = fuzz::exactText(piece);
        if (oneLine) {
            path.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        }
        if (!piece.isEmpty() && (piece[0] & 1) == 0 && !path.startsWith(QLatin1Char('~'))) {
            path.prepend(QLatin1Char('/'));
        }
        paths.append(path);
    }
    return paths;
}

// Go's encoding/xml escaping of an attribute value, as Syncthing writes its config; a character XML cannot hold
// becomes U+FFFD as there.
QByteArray goXmlEscaped(const QString &text, QString &asRead) {
    QByteArray out;
    asRead.clear();
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        const char32_t kept = allowed ? c : char32_t(0xFFFD);
        asRead += QString::fromUcs4(&kept, 1);
        switch (kept) {
        case '"':
            out += "&#34;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\t':
            out += "&#x9;";
            break;
        case '\n':
            out += "&#xA;";
            break;
        case '\r':
            out += "&#xD;";
            break;
        default:
            out += QString::fromUcs4(&kept, 1).toUtf8();
            break;
        }
    }
    return out;
}

// The kernel's escaping of a mount table field: space, tab, newline and backslash as three octal digits.
QByteArray kernelEscaped(const QByteArray &field) {
    QByteArray out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            out += '\\';
            out += char('0' + ((static_cast<unsigned char>(c) >> 6) & 7));
            out += char('0' + ((static_cast<unsigned char>(c) >> 3) & 7));
            out += char('0' + (static_cast<unsigned char>(c) & 7));
        } else {
            out += c;
        }
    }
    return out;
}

void readAsWritten(Reader reader, const QByteArray &rest, std::uint8_t flags) {
    switch (reader) {
    case Reader::dropbox: {
        const QStringList paths = pathsOf(rest, false);
        QJsonObject info;
        QStringList written;
        if (!paths.isEmpty()) {
            info.insert(QStringLiteral("personal"),
                        QJsonObject{{QStringLiteral("path"), paths[0]}, {QStringLiteral("host"), 4242}});
            written.append(paths[0]);
        }
        if (paths.size() > 1) {
            info.insert(QStringLiteral("business"),
                        QJsonObject{{QStringLiteral("path"), paths[1]}, {QStringLiteral("is_team"), true}});
            written.append(paths[1]);
        }
        const QByteArray file =
            QJsonDocument(info).toJson(flags & 2 ? QJsonDocument::Compact : QJsonDocument::Indented);
        fuzz::check(SyncedFolders::dropboxFolders(file) == expectedFolders(written, false),
                    "Dropbox's folders are not read as its info.json names them");
        break;
    }
    case Reader::desktopClient: {
        const QStringList paths = pathsOf(rest, false);
        const QString path = fuzz::freshFolder(QStringLiteral("synced")) + QStringLiteral("/nextcloud.cfg");
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("General/clientVersion"), QStringLiteral("3.11.0"));
            for (qsizetype i = 0; i < paths.size(); ++i) {
                const QString list =
                    (flags >> i) & 1 ? QStringLiteral("FoldersWithPlaceholders") : QStringLiteral("Folders");
                const QString folder = QStringLiteral("Accounts/%1/%2/%3/").arg(i % 2).arg(list).arg(i + 1);
                settings.setValue(folder + QStringLiteral("localPath"), paths[i]);
                settings.setValue(folder + QStringLiteral("targetPath"), QStringLiteral("/"));
                settings.setValue(folder + QStringLiteral("paused"), false);
            }
            settings.setValue(QStringLiteral("Accounts/0/url"), QStringLiteral("https://cloud.example.org"));
            settings.sync();
            fuzz::check(settings.status() == QSettings::NoError, "QSettings could not write the scratch file");
        }
        const QByteArray file = fuzz::readFile(path);
        fuzz::check(sorted(SyncedFolders::desktopClientFolders(file)) == sorted(expectedFolders(paths, false)),
                    "a desktop client's folders are not read as QSettings wrote them");
        break;
    }
    case Reader::oneDrive: {
        const QStringList paths = pathsOf(rest, true);
        QByteArray file = "# onedrive configuration\n";
        for (const QString &path : paths) {
            file += "sync_dir = \"" + path.toUtf8() + "\"\n";
            file += "skip_file = \"~*|.~*|*.tmp\"\n";
        }
        if (flags & 2) {
            file.replace('\n', "\r\n");
        }
        const bool signedIn = flags & 4;
        QStringList expected;
        if (!paths.isEmpty()) {
            expected = expectedFolders({paths.last()}, true);
        } else if (signedIn) {
            expected = {home + QStringLiteral("/OneDrive")};
        }
        fuzz::check(SyncedFolders::oneDriveFolders(file, home, signedIn) == expected,
                    "the onedrive client's sync_dir is not read as its config writes it");
        break;
    }
    case Reader::syncthing: {
        const QStringList paths = pathsOf(rest, false);
        QByteArray file = "<configuration version=\"37\">\n";
        QStringList written;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            QString asRead;
            const QByteArray escaped = goXmlEscaped(paths[i], asRead);
            if (i == 0 && (flags & 2)) {
                // The template every new folder starts from: not a folder itself.
                file += "    <defaults>\n        <folder id=\"\" label=\"\" path=\"" + escaped +
                        "\" type=\"sendreceive\"></folder>\n    </defaults>\n";
                continue;
            }
            file += "    <folder id=\"f" + QByteArray::number(i) + "\" label=\"&lt;x&gt;\" path=\"" + escaped +
                    "\" type=\"sendreceive\" rescanIntervalS=\"3600\">\n        <device id=\"ABC\" "
                    "introducedBy=\"\"></device>\n    </folder>\n";
            written.append(asRead);
        }
        file += "    <device id=\"ABC\" name=\"laptop\"></device>\n</configuration>\n";
        fuzz::check(SyncedFolders::syncthingFolders(file, home) == expectedFolders(written, true),
                    "Syncthing's folders are not read as its config.xml names them");
        break;
    }
    case Reader::mounts: {
        const QList<QByteArray> pieces = rest.split('\0');
        QByteArray table = "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n";
        QStringList expected;
        QStringList tools;
        const char *const types[] = {"fuse.rclone", "fuse.onedriver", "ext4", "fuse.sshfs"};
        for (qsizetype i = 0; i < pieces.size() && i < 8; ++i) {
            const QByteArray point = '/' + pieces[i];
            const char *type = types[((flags >> 1) + i) % 4];
            table += kernelEscaped("remote:" + pieces[i]) + ' ' + kernelEscaped(point) + ' ' + type +
                     " rw,nosuid,nodev,relatime,user_id=1000,group_id=1000 0 0\n";
            const std::string_view kind(type);
            if (kind != "fuse.rclone" && kind != "fuse.onedriver") {
                continue;
            }
            if (const auto folder = expectedFolder(QString::fromUtf8(point), false)) {
                expected.append(*folder);
                tools.append(kind == "fuse.rclone" ? QStringLiteral("rclone") : QStringLiteral("OneDrive"));
            }
        }
        const QList<SyncedFolders::Root> roots = SyncedFolders::mountedFolders(table);
        fuzz::check(folderPaths(roots) == expected, "the mount table's synced folders are not read as written");
        for (qsizetype i = 0; i < roots.size(); ++i) {
            fuzz::check(roots[i].tool == tools[i], "a mounted folder is put down to the wrong tool");
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::home();
    const auto reader = static_cast<Reader>((data[0] & 0x0F) % readerCount);
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 0x80) {
        readAsWritten(reader, rest, static_cast<std::uint8_t>(data[0] >> 4));
    } else {
        readAsTheyAre(reader, rest);
    }
    return 0;
}
