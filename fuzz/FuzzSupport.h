#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

// What the fuzz targets share: a private home folder (nothing touches the real one), whole-file writes and
// reads, and the check that turns a broken property into a crash the fuzzer saves.
namespace tarnwick::fuzz {

// A folder made once per process under the temporary folder; TARNWICK_HOME and HOME point at it, so every
// path the code derives from the home folder lands inside. Also makes the QCoreApplication some code needs.
const QString &home();

// An empty folder inside home(), made afresh on every call (the previous one with that name removed).
QString freshFolder(const QString &name);

void writeFile(const QString &path, const QByteArray &bytes);
void appendFile(const QString &path, const QByteArray &bytes);
// The file's bytes; aborts when it cannot be read.
QByteArray readFile(const QString &path);
bool exists(const QString &path);

// Prints `what` and aborts when `holds` is false: the fuzzer keeps the input as a crash.
void check(bool holds, std::string_view what);

inline QByteArray bytes(const std::uint8_t *data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The first byte(s) of an input chosen as a split point within the rest: the input without them and a
// position from 0 to its size.
struct Split {
    QByteArray rest;
    qsizetype at = 0;
};
Split splitInput(const std::uint8_t *data, std::size_t size);

} // namespace tarnwick::fuzz
