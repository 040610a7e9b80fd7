#include "agents/AgentFiles.h"

#include "platform/AtomicFile.h"
#include "platform/CNumberLocale.h"
#include "platform/ForeignFileEdit.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnwick {

namespace {

using platform::AtomicFile;
using json = nlohmann::json;

// ---- Numbers kept as their own text ----------------------------------------------------------------------
//
// The JSON library holds numbers as 64-bit integers or doubles, and prints them in a form of its own: 2.5e10
// comes back as 25000000000.0, 1.50 as 1.5, -0 as 0, and a number neither holds exactly not at all. A number of
// the user's that would not print as its own text is kept as a string made of a marker and that text; the
// marker carries a random part drawn once per process, so no string from a file can pass for one. Printing
// turns each such string back into the bare number.

const std::string &keptNumberMarker() {
    static const std::string marker = [] {
        const quint64 nonce = QRandomGenerator::system()->generate64();
        return std::string(1, '\0') + "tarnwick-number-" + QByteArray::number(nonce, 16).toStdString() + '\0';
    }();
    return marker;
}

// How the marker looks inside printed JSON: the library writes the NUL characters as \u0000.
const std::string &printedMarker() {
    static const std::string printed = [] {
        const std::string quoted = json(keptNumberMarker()).dump();
        return quoted.substr(1, quoted.size() - 2); // the quotes are checked separately
    }();
    return printed;
}

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A number's token as it stands in the file, and its value. The parser puts the C library's decimal point in
// place of the file's "." and reads the token in the calling thread's locale, so under a comma-decimal locale the
// token comes as "1,5" (or with the first byte of a longer point). A number's text holds nothing but number
// characters, so whatever else is there was the point; the value is read again in the C locale.
struct NumberToken {
    std::string text;
    double value = 0;
};

NumberToken numberInFile(const std::string &token) {
    NumberToken number{token, 0};
    for (char &c : number.text) {
        if (!isNumberCharacter(c)) {
            c = '.';
        }
    }
    number.value = ::strtod_l(number.text.c_str(), nullptr, platform::CNumberLocale::handle());
    return number;
}

// The numbers of a JSON text, in the order they stand in it, each as its exact bytes. The parser reports an
// integer by its value only, and -0 reads as 0: its text comes from here. Strings are stepped over (a number
// inside one is text); outside them a number is the only thing that begins with "-" or a digit.
std::vector<std::string> numberTokens(const QByteArray &bytes) {
    std::vector<std::string> tokens;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const char c = bytes[i];
        if (c == '"') {
            for (++i; i < size && bytes[i] != '"'; ++i) {
                if (bytes[i] == '\\') {
                    ++i; // the escaped character, a quote among them
                }
            }
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const qsizetype start = i;
            while (i < size && isNumberCharacter(bytes[i])) {
                ++i;
            }
            tokens.emplace_back(bytes.constData() + start, size_t(i - start));
        } else {
            ++i;
        }
    }
    return tokens;
}

void restoreKeptNumbers(std::string &text) {
    const std::string &marker = printedMarker();
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        // A kept number is a whole string: its opening quote directly before the marker, and that quote is
        // not inside another string (where it would be escaped) but after a space of the layout.
        const size_t start = at + marker.size();
        size_t end = start;
        while (end < text.size() && isNumberCharacter(text[end])) {
            ++end;
        }
        const bool whole = at >= 1 && text[at - 1] == '"' && (at == 1 || text[at - 2] == ' ') && end > start &&
                           end < text.size() && text[end] == '"';
        if (!whole) {
            at = start;
            continue;
        }
        text.replace(at - 1, end + 1 - (at - 1), text.substr(start, end - start));
        at = at - 1 + (end - start);
    }
}

// Builds the document from the parser's events, refusing it beyond maximumJsonDepth (the library's own
// builder has no limit). Asked to keep numbers' texts (given the text's numberTokens()), it keeps every number
// whose printed form would differ from its text.
class DocumentBuilder {
public:
    DocumentBuilder(json &root, std::optional<std::vector<std::string>> tokens)
        : root_(root)
        , tokens_(std::move(tokens)) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return integer(value); }
    bool number_float(json::number_float_t, const json::string_t &token) {
        const NumberToken number = numberInFile(token);
        // Too large for a double: refused, as the parser refuses it where its own reading sees it.
        if (!std::isfinite(number.value)) {
            return false;
        }
        if (tokens_) {
            // The library's token, its point put back, is the number's text: the two readings must agree.
            const std::optional<std::string> text = nextToken();
            if (!text || *text != number.text) {
                return false;
            }
            if (json(number.value).dump() != *text) {
                return put(keptNumberMarker() + *text);
            }
        }
        return put(number.value);
    }
    bool string(json::string_t &value) { return put(std::move(value)); }
    bool binary(json::binary_t &) { return false; } // never part of a JSON text
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t &name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const json::exception &) { return false; }

private:
    std::optional<std::string> nextToken() {
        if (!tokens_ || next_ >= tokens_->size()) {
            return std::nullopt;
        }
        return (*tokens_)[next_++];
    }
    template <typename Integer> bool integer(Integer value) {
        if (tokens_) {
            // An integer's text is its digits, or -0: anything else means the texts went out of step with the
            // parser, and the document is refused rather than written with a number in the wrong place.
            const std::optional<std::string> text = nextToken();
            const std::string printed = json(value).dump();
            if (!text || (*text != printed && *text != "-0")) {
                return false;
            }
            if (*text != printed) {
                return put(keptNumberMarker() + *text);
            }
        }
        return put(value);
    }
    json *place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json &parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json &slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (open_.size() >= size_t(AgentFiles::maximumJsonDepth)) {
            return false;
        }
        // The parent does not grow while this container is open, so the pointer stays good.
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json &root_;
    std::optional<std::vector<std::string>> tokens_;
    std::size_t next_ = 0;
    std::vector<json *> open_;
    std::string key_;
};

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QStringLiteral(".");
    }
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

namespace {

// Any read of an agent's file with content counts for its later edits: an empty file met afterwards is then known
// to be another program's save half-way.
void noteSighting(const QString &path, const AgentFiles::ReadResult &result) {
    if (result.state == AgentFiles::ReadState::readable && !result.bytes.isEmpty()) {
        platform::FileEditRecord::noteContent(path);
    }
}

} // namespace

AgentFiles::ReadResult AgentFiles::read(const QString &path) {
    ReadResult result = platform::RegularFile::read(path);
    noteSighting(path, result);
    return result;
}

std::optional<QByteArray> AgentFiles::readExisting(const QString &path, std::int64_t maxSize) {
    if (!itemExists(path)) {
        return std::nullopt;
    }
    ReadResult result = platform::RegularFile::read(path, 0, maxSize);
    noteSighting(path, result);
    if (result.state == ReadState::readable) {
        return std::move(result.bytes);
    }
    // A FIFO or a device is named for what it is (its own error would only say "invalid argument"); a folder
    // says so in its own words.
    if (result.state == ReadState::notAFile && result.errorNumber != EISDIR) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::notAFile, path, result.errorNumber);
    }
    // Something is there (a dangling link reads as missing, yet is an item): never treat it as absent.
    throw AtomicFile::Error(AtomicFile::Error::Kind::read, path, result.errorNumber != 0 ? result.errorNumber : ENOENT);
}

void AgentFiles::removeMadeFile(const QString &path, const QString &within) {
    const QString failure = platform::TreeRemoval::remove(path, within);
    if (!failure.isEmpty()) {
        throw std::runtime_error(QStringLiteral("Could not remove %1: %2").arg(path, failure).toStdString());
    }
}

bool AgentFiles::itemExists(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void AgentFiles::makeFolder(const QString &path, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throw AtomicFile::Error(AtomicFile::Error::Kind::folder, path, ENOTDIR);
        }
        return;
    }
    // ENOTDIR: a file stands somewhere above; the walk up finds it and names it.
    if (const int error = errno; error != ENOENT && error != ENOTDIR) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, path, error);
    }
    const QString parent = parentOf(path);
    if (parent != path) {
        makeFolder(parent, mode);
    }
    if (::mkdir(name.constData(), mode) != 0) {
        const int error = errno;
        if (error == EEXIST && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return; // made by someone else meanwhile
        }
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, path, error);
    }
    // mkdir applied the umask; the folder gets the mode asked for, exactly.
    if (::chmod(name.constData(), mode) != 0) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, path, errno);
    }
}

bool AgentFiles::isBlank(const QByteArray &bytes) {
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

std::optional<json> AgentFiles::parseJson(const QByteArray &bytes, Numbers numbers) {
    // nlohmann takes a zero byte for the end of its input, so a file with one would read as what comes before it
    // and an edit would drop the rest; no JSON text holds one.
    if (bytes.contains('\0')) {
        return std::nullopt;
    }
    json root;
    DocumentBuilder builder(root, numbers == Numbers::keepText ? std::optional(numberTokens(bytes)) : std::nullopt);
    if (!json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder, json::input_format_t::json, true, false)) {
        return std::nullopt;
    }
    return root;
}

QByteArray AgentFiles::serialiseJson(const json &value) {
    std::string text = value.dump(2, ' ', false, json::error_handler_t::strict);
    restoreKeptNumbers(text);
    text += '\n';
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool AgentFiles::isKeptNumber(const json &value) {
    return value.is_string() && value.get_ref<const std::string &>().starts_with(keptNumberMarker());
}

QString AgentFiles::fromUtf8(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string AgentFiles::toUtf8(const QString &text) {
    return text.toStdString();
}

std::optional<QString> AgentFiles::stringValue(const json &value) {
    if (!value.is_string() || isKeptNumber(value)) {
        return std::nullopt;
    }
    return fromUtf8(value.get_ref<const std::string &>());
}

} // namespace tarnwick
