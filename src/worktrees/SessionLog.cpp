#include "worktrees/SessionLog.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// The position of the closing quote of the JSON string literal that opens at `open`, or npos when it
// is not closed before the end of its line.
std::size_t closingQuote(std::string_view text, std::size_t open) {
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            return at;
        }
        if (c == '\n' || c == '\r') {
            return std::string_view::npos;
        }
        if (c == '\\') {
            // A line ends the literal even after a backslash: a line of the log never goes on into the next.
            if (at + 1 < text.size() && (text[at + 1] == '\n' || text[at + 1] == '\r')) {
                return std::string_view::npos;
            }
            ++at; // the escaped character, whatever it is: an escape JSON does not have fails the decoding
        }
    }
    return std::string_view::npos;
}

} // namespace

QByteArray SessionLog::readBlock(const QString &logPath, bool tailOnly) {
    const QByteArray name = QFile::encodeName(logPath);
    if (name.isEmpty()) {
        return {};
    }
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const platform::FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        return {};
    }
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    const qint64 size = info.st_size;
    const qint64 offset = tailOnly && size > readLimit ? size - readLimit : 0;
    QByteArray bytes(static_cast<qsizetype>(readLimit), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::pread(file.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled),
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // the end, or an error: keep what was read
        }
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

QString SessionLog::readTail(const QString &logPath, bool tailOnly) {
    return QString::fromUtf8(readBlock(logPath, tailOnly));
}

QStringList SessionLog::workingDirectories(const QString &logPath, bool tailOnly) {
    // Through QString and back, so that ill-formed bytes are replacement characters before decoding,
    // as in readTail().
    const std::string text = readTail(logPath, tailOnly).toStdString();
    const std::string_view view(text);
    constexpr std::string_view key = R"("cwd":)";
    QStringList found;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = view.find(key, from);
        if (at == std::string_view::npos) {
            break;
        }
        const std::size_t open = at + key.size();
        from = open;
        if (open >= view.size() || view[open] != '"') {
            continue;
        }
        const std::size_t close = closingQuote(view, open);
        if (close == std::string_view::npos) {
            continue;
        }
        from = close + 1;
        const nlohmann::json literal = nlohmann::json::parse(view.substr(open, close + 1 - open), nullptr, false);
        if (!literal.is_string()) {
            continue;
        }
        const std::string &value = literal.get_ref<const std::string &>();
        // A NUL would cut the path short wherever it is handed to the system.
        if (value.empty() || value.front() != '/' || value.find('\0') != std::string::npos) {
            continue;
        }
        const QString directory = QString::fromStdString(value);
        if (!found.contains(directory)) {
            found.append(directory);
        }
    }
    return found;
}

} // namespace tarnwick
