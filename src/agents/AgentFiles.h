#pragma once

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tarnwick {

// File and JSON helpers shared by the code that reads and edits the agents' configuration files and the
// app's own source list. The files are small; every call reads or writes them whole.
class AgentFiles {
public:
    // JSON nested deeper than this is refused as unreadable. Nothing an agent writes comes near it, and
    // the JSON library copies and prints values recursively, so a hostile file must not get that far.
    static constexpr int maximumJsonDepth = 512;

    using ReadState = platform::RegularFile::State;
    using ReadResult = platform::RegularFile::Result;

    // Reads a whole regular file, following symbolic links, without ever blocking on a FIFO. Never throws.
    static ReadResult read(const QString &path);
    // The whole file, or nothing when no item is there. Throws AtomicFile::Error when an item is there that
    // cannot be read as a regular file: Kind::notAFile for a FIFO, a socket or a device; Kind::read for a
    // folder, a dangling symbolic link, or a file larger than `maxSize`.
    static std::optional<QByteArray> readExisting(const QString &path,
                                                  std::int64_t maxSize = std::numeric_limits<std::int64_t>::max());

    // Removes a file the app made, never following a link on the way down from `within` (the home folder).
    // Throws std::runtime_error ("Could not remove <path>: <reason>").
    static void removeMadeFile(const QString &path, const QString &within);

    // Whether any item (file, folder, symbolic link, even a dangling one) is at `path`.
    static bool itemExists(const QString &path);

    // Creates `path` and any missing folders above it, each new one with exactly `mode`; folders that
    // exist keep their permissions. Throws AtomicFile::Error (Kind::folder) naming the path that failed,
    // also when a file stands where a folder should be.
    static void makeFolder(const QString &path, mode_t mode);

    // Nothing but spaces, tabs, line feeds and carriage returns (or nothing at all).
    static bool isBlank(const QByteArray &bytes);

    // How numbers are read whose text the JSON library would not print back as it stands: one that a 64-bit
    // integer or a double cannot hold exactly (an integer beyond 64 bits, a decimal with more digits than a
    // double keeps, 1e-400), and one it prints in another form (2.5e10 as 25000000000.0, 1.50 as 1.5, -0 as 0).
    enum class Numbers {
        asValues, // as the nearest double (or the integer): right for reading values
        keepText, // as their own text, in a marked string that serialiseJson() writes back as that same number:
                  // right for members that are written back untouched, never for members whose value is read
                  // (such a member is a string here, not a number); every other number is read as its value
    };

    // The JSON value of `bytes`, or nothing when they are not one valid JSON text (comments and trailing
    // content are refused, and so are a zero byte and a number too large for a double) or nest deeper than
    // maximumJsonDepth.
    // Of duplicate keys in an object the last one counts.
    static std::optional<nlohmann::json> parseJson(const QByteArray &bytes, Numbers numbers = Numbers::asValues);
    // Pretty-printed with two spaces, object keys sorted, non-ASCII text and "/" written as they are,
    // and a final line feed. Throws the JSON library's error for a text that is not valid UTF-8.
    static QByteArray serialiseJson(const nlohmann::json &value);

    static QString fromUtf8(const std::string &text);
    static std::string toUtf8(const QString &text);
    // The text of a JSON string, or nothing for a value of another kind (a number kept as its text included).
    static std::optional<QString> stringValue(const nlohmann::json &value);
    // Whether `value` is a number of the file kept as its own text (Numbers::keepText): a number, though it is held
    // as a string.
    static bool isKeptNumber(const nlohmann::json &value);
};

} // namespace tarnwick
