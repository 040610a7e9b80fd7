#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

// What the fuzz targets share: a private home folder (nothing touches the real one), whole-file writes and
// reads, and the check that turns a broken property into a crash the fuzzer saves.
namespace tarnwick::fuzz {

// A folder made once per process under the temporary folder; TARNWICK_HOME and HOME point at it, so every
// path the code derives from the home folder lands inside. Also makes the QCoreApplication some code needs.
const QString &home();

// An empty folder inside home(), made afresh on every call (the previous one with that name removed).
QString freshFolder(const QString &name);

// `bytes` without a leading UTF-8 byte-order mark: the text as the editors of other programs' files read it.
QByteArray withoutByteOrderMark(QByteArray bytes);

// Whether an edit kept the file's byte-order mark: `written` begins with a UTF-8 one exactly when the file the
// editor was handed did. Editors read past the mark, so a check of what they read cannot see it go (or come).
void checkByteOrderMarkKept(const QByteArray &handed, const QByteArray &written, std::string_view what);

// UTF-8 as it stands, a leading U+FEFF kept as a character (QString::fromUtf8 drops it): the text a second reader
// compares with, so that a reader which loses the character is caught.
QString exactText(QByteArrayView utf8);

// Whether `bytes` are well-formed UTF-8 (RFC 3629: shortest forms, no surrogates, nothing past U+10FFFF), by a
// check of its own rather than the decoder's under test.
bool isUtf8(std::string_view bytes);

// Writes a scratch file dated an hour back, as a file the user saved long ago (an edit waits out a fresh save).
void writeFile(const QString &path, const QByteArray &bytes);
void appendFile(const QString &path, const QByteArray &bytes);
// The file's bytes; aborts when it cannot be read.
QByteArray readFile(const QString &path);
bool exists(const QString &path);

// When TARNWICK_FUZZ_OUTPUTS names a folder, keeps what one input gave for the checkers scripts/fuzz.sh runs
// over it afterwards (a second, independent reader): each named file in a folder of its own, named after the
// hash of the input. Nothing happens without the variable, so fuzzing itself is not slowed down.
void saveOutputs(const QByteArray &input, std::initializer_list<std::pair<const char *, QByteArray>> files);

// Prints `what` and aborts when `holds` is false: the fuzzer keeps the input as a crash.
void check(bool holds, std::string_view what);

inline QByteArray bytes(const std::uint8_t *data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The first byte(s) of an input chosen as a split point within the rest: the input without them and a
// position from 0 to its size.
// The input read a byte at a time, zeros once it runs out: for the targets that build what they read (a tree of
// files) from the input.
class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size)
        : data_(data)
        , size_(size) {}

    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Up to `most` bytes, their number the next byte's choice.
    QByteArray piece(int most);

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Split {
    QByteArray rest;
    qsizetype at = 0;
};
Split splitInput(const std::uint8_t *data, std::size_t size);

} // namespace tarnwick::fuzz
