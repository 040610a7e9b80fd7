/*
 * Gives the fuzz targets a private environment, scratch files and input splitting, with check() as
 * the one way a failure is reported. The first call of home() makes the folder, points the
 * environment at it and only then creates the QCoreApplication; later calls return the same path.
 * freshFolder() builds on home(), while the file helpers take whatever path they are given. The
 * locale hook at the end runs before the first input, hence before a target's inputs can reach
 * home().
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarnwick::fuzz {

// The static initializer runs the lambda once, on the first call, so a target has to call this
// before code that reads the home folder or needs the application object.
const QString &home() {
    static const QString path = [] {
        // In memory where the system offers it: the targets write a few files per input, and a busy disk
        // would make them ten times slower.
        QString base = qEnvironmentVariable("TARNWICK_FUZZ_TMP");
        // An explicit TARNWICK_FUZZ_TMP wins, then /dev/shm if it is writable, then the system's
        // temporary folder.
        if (base.isEmpty()) {
            base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        }
        // Static, so the folder outlives the lambda. It is removed at a normal exit; an abort in
        // check() skips that and leaves it on disk.
        static QTemporaryDir folder(base + QStringLiteral("/tarnwick-fuzz-XXXXXX"));
        check(folder.isValid(), "the private home folder could not be made");
        const QByteArray local = QFile::encodeName(folder.path());
        qputenv("TARNWICK_HOME", local);
        qputenv("HOME", local);
        qputenv("XDG_CONFIG_HOME", local + "/.config");
        qputenv("XDG_DATA_HOME", local + "/.local/share");
        qputenv("XDG_CACHE_HOME", local + "/.cache");
        qputenv("XDG_STATE_HOME", local + "/.local/state");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QCoreApplication keeps referring to argc and argv, so they have to live as long as it
        // does.
        static int argc = 1;
        static char name[] = "tarnwick-fuzz";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        return folder.path();
    }();
    return path;
}

// Calling this again with the same name empties the folder an earlier call returned, as both have
// the same path.
QString freshFolder(const QString &name) {
    const QString path = home() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    check(QDir().mkpath(path), "a scratch folder could not be made");
    return path;
}

QString exactText(QByteArrayView utf8) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(utf8);
}

bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to
        // BF are continuation bytes, so none of these may lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is malformed, and this test also keeps the
        // loop below within the bytes.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
            // 0x20AC.
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, the smallest code point that needs that many bytes. E0 80 80
        // decodes to 0, below 0x800, and is refused as overlong; ED A0 80 gives the surrogate
        // 0xD800 and is refused too.
        static constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    {
        // The inner block closes the file before its time is set, so that no late flush can
        // replace the date with the present.
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "a scratch file could not be written");
    }
    // The user's file as it stood before the edit, saved long ago: an edit waits out a file saved a moment ago.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Removes one mark at most: a second one right behind it stays as text.
QByteArray withoutByteOrderMark(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    return bytes;
}

void checkByteOrderMarkKept(const QByteArray &handed, const QByteArray &written, std::string_view what) {
    static const QByteArray mark("\xEF\xBB\xBF");
    check(written.startsWith(mark) == handed.startsWith(mark), what);
}

// Unlike writeFile(), this does not set the date back, so the file counts as just changed.
void appendFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size(),
          "a scratch file could not be appended to");
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "a scratch file could not be read");
    return file.readAll();
}

bool exists(const QString &path) {
    return QFile::exists(path);
}

// The variable is read once per process. The same input always maps to the same folder, so running
// it again overwrites its files.
void saveOutputs(const QByteArray &input, std::initializer_list<std::pair<const char *, QByteArray>> files) {
    static const QString root = qEnvironmentVariable("TARNWICK_FUZZ_OUTPUTS");
    if (root.isEmpty()) {
        return;
    }
    const QString folder = root + QLatin1Char('/') +
                           QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex());
    check(QDir().mkpath(folder), "an outputs folder could not be made");
    for (const auto &[name, bytes] : files) {
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), bytes);
    }
}

void check(bool holds, std::string_view what) {
    if (holds) {
        return;
    }
    // The length is passed along because a string_view need not end in a zero byte.
    std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

// `most` must be 0 or more, as -1 would divide by zero. With `most` 8, a length byte of 20 gives
// 20 % 9 = 2 bytes. One byte chooses the length, so a piece never exceeds 255.
QByteArray ByteReader::piece(int most) {
    QByteArray text;
    const int length = byte() % (most + 1);
    for (int i = 0; i < length; ++i) {
        text += char(byte());
    }
    return text;
}

// The first two bytes, low one first, choose the position. For 12 bytes starting 05 01, the choice
// is 261, the rest has 10 bytes and the split is 261 % 11 = 8. The added 1 allows a split at the
// very end and keeps the divisor from being zero when the rest is empty. Shorter inputs are
// returned whole, split at 0.
Split splitInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return {bytes(data, size), 0};
    }
    const std::size_t choice = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
    Split split{bytes(data + 2, size - 2), 0};
    split.at = static_cast<qsizetype>(choice % (size - 2 + 1));
    return split;
}

} // namespace tarnwick::fuzz

// A run asked for under a locale (TARNWICK_FUZZ_LOCALE: scripts/fuzz.sh runs the readers of JSON and TOML a second
// time under a German one, which writes 1.5 as "1,5") is under it from the first input on, in the environment too,
// so the QCoreApplication that home() makes takes the same one, as the app's does. Every target links this.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *locale = std::getenv("TARNWICK_FUZZ_LOCALE");
    if (locale == nullptr || *locale == '\0') {
        return 0;
    }
    // The environment is set first because setlocale() with an empty name takes the locale from
    // it.
    qputenv("LC_ALL", locale);
    qputenv("LANG", locale);
    tarnwick::fuzz::check(std::setlocale(LC_ALL, "") != nullptr, "the locale asked for does not load (LOCPATH?)");
    return 0;
}
