#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarnwick {

// Reads the folders an agent session ran in from its JSONL log. Never more than one block of
// `readLimit` bytes of a log is read: its start, or with `tailOnly` its end (a tail may begin in the
// middle of a line), so a log of any size costs one small read.
//
// Pure functions: no state, nothing logged, no exceptions, safe on any thread (the scanners call them
// from workers). Only a regular file is read; a FIFO, a device or a folder with a log's name gives
// nothing rather than blocking or reading without end.
class SessionLog {
public:
    static constexpr qint64 readLimit = 65536;

    // The bytes looked at: the first readLimit bytes, or with `tailOnly` and a longer file the last
    // readLimit bytes. Empty when the file cannot be opened or read.
    static QByteArray readBlock(const QString &logPath, bool tailOnly);
    // readBlock() as text; ill-formed UTF-8 becomes replacement characters.
    static QString readTail(const QString &logPath, bool tailOnly);

    // Every value of a "cwd" key in that block, found as "cwd": directly followed by a JSON string
    // literal (no space around the colon) and decoded as a JSON string, keeping those that begin with
    // "/", in order of first appearance and without repeats. A literal that is not closed on its own
    // line, or does not decode, is passed over. Empty when there are none or the file cannot be read.
    static QStringList workingDirectories(const QString &logPath, bool tailOnly);
};

} // namespace tarnwick
