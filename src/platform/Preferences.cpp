/*
 * Keeps a map of typed values in memory and mirrors it in a JSON file. A value being set passes
 * through normalized() into one of seven stored types, is compared by same(), then goes through
 * encode() and serialize() to the disk; loading runs the way back through readFile(), decodeFile()
 * and decode(). Private holds the map behind two mutexes: writeMutex is taken first and kept for a
 * whole change with its file write, while mutex is held briefly around the members, so getters
 * need not wait for the disk. Signals go out after both are released.
 */
#include "platform/Preferences.h"

#include "platform/AtomicFile.h"
#include "platform/DamagedFile.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

Q_LOGGING_CATEGORY(preferencesLog, "tarnwick.preferences")

using json = nlohmann::json;

// Deeper nesting than any preference needs; a limit keeps a damaged file from exhausting the stack.
constexpr int maximumDepth = 64;

// The explicit size keeps a string with an embedded NUL whole; the pointer alone would end it at
// the first NUL.
QString fromUtf8(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string toUtf8(const QString &text) {
    return text.toStdString();
}

// A string as it comes back from the file (a lone surrogate cannot be stored in UTF-8).
QString storedString(const QString &text) {
    return QString::fromUtf8(text.toUtf8());
}

// Turns a value into its stored form, or returns nothing if it or anything nested in it has no
// such form. same(), encode() and typed() know just the types produced here, so a new stored type
// has to be added to them and to decode() as well.
std::optional<QVariant> normalized(const QVariant &value, int depth) {
    // The outermost value has depth 0 and each variant list, map or hash around an item adds one.
    // An item reached at depth 64 still passes; one at 65 makes the whole value unstorable, not
    // just that branch.
    if (depth > maximumDepth) {
        return std::nullopt;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(qint64(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        // Tested before the cast, which would turn a large number negative: 9223372036854775807 is
        // kept, 9223372036854775808 is refused.
        if (number > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return QVariant(qint64(number));
    }
    case QMetaType::Float:
        // Widening keeps the float's exact value, not its short decimal form: 0.1f is stored as
        // about 0.10000000149, which same() finds different from the double 0.1.
        return QVariant(double(value.toFloat()));
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return QVariant(storedString(value.toString()));
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &item : value.toStringList()) {
            list.append(storedString(item));
        }
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList()) {
            auto stored = normalized(item, depth + 1);
            if (!stored) {
                return std::nullopt;
            }
            list.append(*stored);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // Shared by the two loops below, which are separate because a map and a hash have
        // different iterator types. False means the item has no stored form, and then the whole
        // dictionary is given up.
        const auto insert = [&](const QString &key, const QVariant &item) {
            auto stored = normalized(item, depth + 1);
            if (stored) {
                map.insert(storedString(key), *stored);
            }
            return stored.has_value();
        };
        if (value.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap source = value.toMap();
            for (auto it = source.cbegin(); it != source.cend(); ++it) {
                if (!insert(it.key(), it.value())) {
                    return std::nullopt;
                }
            }
        } else {
            const QVariantHash source = value.toHash();
            for (auto it = source.cbegin(); it != source.cend(); ++it) {
                if (!insert(it.key(), it.value())) {
                    return std::nullopt;
                }
            }
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Equal values of the same stored type; QVariant's own == would call true equal to 1.
bool same(const QVariant &a, const QVariant &b) {
    // Expects both sides in stored form. The type decides first, so replacing the integer 3 with
    // the double 3.0 counts as a change and is written.
    if (a.metaType() != b.metaType()) {
        return false;
    }
    switch (a.metaType().id()) {
    case QMetaType::Bool:
        return a.toBool() == b.toBool();
    case QMetaType::LongLong:
        return a.toLongLong() == b.toLongLong();
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // A plain == would call NaN different from itself, so setting NaN again would rewrite the
        // file each time. It would also call 0.0 and -0.0 equal and lose a change of sign.
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    case QMetaType::QString:
        return a.toString() == b.toString();
    case QMetaType::QByteArray:
        return a.toByteArray() == b.toByteArray();
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size()) {
            return false;
        }
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size()) {
            return false;
        }
        // QVariantMap iterates in key order, so two equal maps meet the same key at each step. The
        // size check above also keeps j from running past its end.
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || !same(i.value(), j.value())) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// The JSON library reads a list of pairs that each start with a string as an object, so this
// gives, for example, {"type": "bool", "value": true}.
json tagged(const char *type, json value) {
    return json{{"type", type}, {"value", std::move(value)}};
}

// `value` is in stored form (normalized()).
json encode(const QVariant &value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::LongLong:
        return tagged("integer", value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no number for NaN or the infinities, and the library would write them as null,
        // which decode() refuses for a double. They go out as strings instead.
        if (std::isnan(number)) {
            return tagged("double", "nan");
        }
        if (std::isinf(number)) {
            return tagged("double", number > 0 ? "inf" : "-inf");
        }
        return tagged("double", number);
    }
    case QMetaType::QString:
        return tagged("string", toUtf8(value.toString()));
    case QMetaType::QByteArray:
        return tagged("data", value.toByteArray().toBase64().toStdString());
    case QMetaType::QVariantList: {
        // Made an array explicitly: a default json is null, so an empty list would be written as
        // null and not decode again. The dictionary case below and the root in serialize() start
        // as objects for the same reason.
        json array = json::array();
        for (const QVariant &item : value.toList()) {
            array.push_back(encode(item));
        }
        return tagged("array", std::move(array));
    }
    case QMetaType::QVariantMap: {
        json object = json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object[toUtf8(it.key())] = encode(it.value());
        }
        return tagged("dictionary", std::move(object));
    }
    default:
        Q_UNREACHABLE();
        return json();
    }
}

// The reverse of encode(). The tag and the JSON kind of the value must agree: {"type": "integer",
// "value": true} gives nothing, and so does an unknown tag. Nothing is converted to make an entry
// fit.
std::optional<QVariant> decode(const json &entry, int depth) {
    if (depth > maximumDepth || !entry.is_object()) {
        return std::nullopt;
    }
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    // Both lookups and the string check must come before get_ref() below, which throws when the
    // value is of another kind.
    if (type == entry.end() || value == entry.end() || !type->is_string()) {
        return std::nullopt;
    }
    const std::string &name = type->get_ref<const std::string &>();
    if (name == "bool" && value->is_boolean()) {
        return QVariant(value->get<bool>());
    }
    if (name == "integer" && value->is_number_integer()) {
        // The parser holds non-negative integers as unsigned, so a number above the qint64 range
        // can arrive here and would wrap in get<qint64>(). Negative ones are signed already and
        // skip the test.
        if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return QVariant(value->get<qint64>());
    }
    if (name == "double") {
        // Any JSON number will do under this tag, so a hand-edited 3 reads back as the double 3.0.
        if (value->is_number()) {
            return QVariant(value->get<double>());
        }
        if (value->is_string()) {
            const std::string &text = value->get_ref<const std::string &>();
            if (text == "nan") {
                return QVariant(std::numeric_limits<double>::quiet_NaN());
            }
            if (text == "inf" || text == "-inf") {
                const double infinity = std::numeric_limits<double>::infinity();
                return QVariant(text == "inf" ? infinity : -infinity);
            }
        }
        return std::nullopt;
    }
    if (name == "string" && value->is_string()) {
        return QVariant(fromUtf8(value->get_ref<const std::string &>()));
    }
    if (name == "data" && value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        // The strict option makes a stray character fail the entry; the default decoding skips
        // such characters and would return altered bytes.
        auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result) {
            return std::nullopt;
        }
        return QVariant(*result);
    }
    if (name == "array" && value->is_array()) {
        QVariantList list;
        for (const json &item : *value) {
            auto decoded = decode(item, depth + 1);
            // One bad item fails the whole array, and through the recursion the whole top-level
            // entry. The caller then gets no list with items silently left out or shifted.
            if (!decoded) {
                return std::nullopt;
            }
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (name == "dictionary" && value->is_object()) {
        QVariantMap map;
        for (auto it = value->begin(); it != value->end(); ++it) {
            auto decoded = decode(it.value(), depth + 1);
            if (!decoded) {
                return std::nullopt;
            }
            map.insert(fromUtf8(it.key()), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// Builds the complete file text from values in stored form. The library's default object sorts its
// keys, so equal maps give equal bytes whatever order the keys were set in.
QByteArray serialize(const QVariantMap &values) {
    json root = json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        root[toUtf8(it.key())] = encode(it.value());
    }
    // The replace handler puts a substitute character where a string holds invalid UTF-8; the
    // default handler would throw out of the save.
    const std::string text = root.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The states lead to different treatment in decodeFile(): missing and notAFile read as no values
// without damage, while unreadable counts as damaged and so makes load() try to move the file
// aside.
enum class FileState { missing, notAFile, readable, unreadable };

struct FileContent {
    FileState state = FileState::missing;
    QByteArray bytes;
};

FileContent readFile(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. Both are then turned away by the S_ISREG
    // check.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Nothing there, or a folder on the way is not one: either way there is nothing to read.
        const bool absent = errno == ENOENT || errno == ENOTDIR;
        struct stat info = {};
        // Some things that are not regular files cannot be opened at all, such as a socket; stat()
        // tells them from a file that is there but refused.
        if (!absent && ::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return {FileState::notAFile, {}};
        }
        return {absent ? FileState::missing : FileState::unreadable, {}};
    }
    FileContent content;
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        content.state = FileState::unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        content.state = FileState::notAFile;
    } else {
        content.state = FileState::readable;
        char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                // Bytes read before the error stay in content, but decodeFile() ignores them in
                // this state, so half a file is not taken for a whole one.
                content.state = FileState::unreadable;
                break;
            }
            if (got == 0) {
                break;
            }
            content.bytes.append(buffer, got);
        }
    }
    ::close(fd);
    return content;
}

struct Decoded {
    QVariantMap values;
    bool damaged = false; // the file, or some of its entries, could not be decoded
};

// Sorts the outcome into values and a damage flag. Both can be set at once: with three entries of
// which one fails to decode, two values come back and damaged is true.
Decoded decodeFile(const FileContent &content) {
    switch (content.state) {
    case FileState::missing:
    case FileState::notAFile: // not ours to move; writing will report it
        return {};
    case FileState::unreadable:
        return {{}, true};
    case FileState::readable:
        break;
    }
    if (content.bytes.trimmed().isEmpty()) {
        return {}; // nothing worth keeping aside
    }
    // The last argument turns exceptions off, so broken text comes back as a discarded value,
    // tested on the next line.
    const json root = json::parse(content.bytes.constBegin(), content.bytes.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return {{}, true};
    }
    Decoded result;
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (auto value = decode(it.value(), 0)) {
            result.values.insert(fromUtf8(it.key()), *value);
        } else {
            result.damaged = true;
        }
    }
    return result;
}

// Renames a damaged file to "<name>.damaged-<UTC time>" beside it, never over another file. Returns an
// error text, or empty on success.
QString moveAside(const QString &path) {
    const DamagedFile::Result kept = DamagedFile::keepAside(path, QDateTime::currentDateTimeUtc());
    switch (kept.outcome) {
    case DamagedFile::Result::Outcome::keptAside:
        qCInfo(preferencesLog, "The preferences file %s could not be decoded; it was moved to %s",
               qUtf8Printable(kept.target), qUtf8Printable(kept.aside));
        return {};
    case DamagedFile::Result::Outcome::gone:
        return {}; // gone meanwhile: nothing left to protect
    case DamagedFile::Result::Outcome::failed:
        break;
    }
    return QStringLiteral("Could not move the damaged preferences file %1 aside: %2")
        .arg(kept.target, qt_error_string(kept.error));
}

} // namespace

// Lock order is writeMutex, then mutex. load() and save() lock mutex themselves and QMutex is not
// recursive, so callers must hold writeMutex but not mutex when calling them.
struct Preferences::Private {
    QString path;
    QMutex writeMutex;    // one file write (or reload) at a time, in the order of the changes
    mutable QMutex mutex; // the members below
    QVariantMap values;
    QString lastWriteError;
    bool damagedInPlace = false; // a damaged file is still in place: never write over it

    // Reads the file into `loaded`, moving a damaged file aside (and writing back what could be saved
    // from it). Holds writeMutex. Returns the error text of that repair, or empty.
    QString load(QVariantMap &loaded) {
        const Decoded decoded = decodeFile(readFile(path));
        loaded = decoded.values;
        if (!decoded.damaged) {
            QMutexLocker lock(&mutex);
            damagedInPlace = false;
            return {};
        }
        QString error = moveAside(path);
        {
            QMutexLocker lock(&mutex);
            // Set before save() below, which reads the flag: if this move failed, save() tries it
            // once more and writes nothing if that fails too.
            damagedInPlace = !error.isEmpty();
            lastWriteError = error;
        }
        if (!decoded.values.isEmpty()) {
            error = save(decoded.values);
        }
        return error;
    }

    // Writes `snapshot` as the whole file. Holds writeMutex. Returns the error text, or empty.
    QString save(const QVariantMap &snapshot) {
        QString error;
        bool blocked = false;
        {
            QMutexLocker lock(&mutex);
            // Copied under the lock, which is then dropped, so that moving and writing the file
            // does not hold up readers.
            blocked = damagedInPlace;
        }
        if (blocked) {
            error = moveAside(path);
        }
        if (error.isEmpty()) {
            try {
                AtomicFile::write(
                    path, serialize(snapshot),
                    AtomicFile::Options{
                        .mode = 0600, .createFolders = true, .folderMode = 0700, .createLinkTarget = true});
            } catch (const AtomicFile::Error &failure) {
                error = failure.userText();
            }
        }
        QMutexLocker lock(&mutex);
        // The flag falls only after a successful write. If the move worked but the write failed,
        // the next save calls moveAside() again, which treats a file that is gone as success.
        if (blocked && error.isEmpty()) {
            damagedInPlace = false;
        }
        lastWriteError = error;
        return error;
    }
};

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->path = std::move(filePath);
    QMutexLocker writeLock(&d->writeMutex);
    QVariantMap loaded;
    d->load(loaded); // no one listens yet; a failed repair shows in lastWriteError()
    // Taken only after load() has returned, because load() locks the same mutex and would
    // otherwise wait for itself.
    QMutexLocker lock(&d->mutex);
    d->values = std::move(loaded);
}

// Defined here, where Private is complete; the unique_ptr in the header could not delete it there.
Preferences::~Preferences() = default;

Preferences &Preferences::shared() {
    // A local static is made once even when several threads make the first call together.
    static Preferences preferences(Paths::preferencesFile());
    return preferences;
}

QString Preferences::filePath() const {
    // Needs no lock: the path is set in the constructor and not changed afterwards.
    return d->path;
}

bool Preferences::contains(const QString &key) const {
    QMutexLocker lock(&d->mutex);
    return d->values.contains(key);
}

QVariant Preferences::value(const QString &key) const {
    QMutexLocker lock(&d->mutex);
    return d->values.value(key);
}

void Preferences::setValue(const QString &key, const QVariant &value) {
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const std::optional<QVariant> stored = normalized(value, 0);
    if (!stored) {
        return;
    }
    QString error;
    {
        // Held from the change in memory to the end of the write. Otherwise, with one thread
        // setting 1 and another then 2, the older snapshot could reach the disk last and leave 1
        // in the file.
        QMutexLocker writeLock(&d->writeMutex);
        QVariantMap snapshot;
        {
            QMutexLocker lock(&d->mutex);
            const auto current = d->values.constFind(key);
            // An equal value causes no write and no signal. Setting the same value again therefore
            // does not retry a write that failed earlier; that takes a real change.
            if (current != d->values.cend() && same(*current, *stored)) {
                return;
            }
            d->values.insert(key, *stored);
            snapshot = d->values;
        }
        error = d->save(snapshot);
    }
    // Both locks are released by now, so a directly connected slot may read or set preferences
    // without deadlock. The change is announced even if the write failed, since the value in
    // memory is new either way.
    emit valueChanged(key);
    if (!error.isEmpty()) {
        emit writeFailed(error);
    }
}

void Preferences::remove(const QString &key) {
    QString error;
    {
        QMutexLocker writeLock(&d->writeMutex);
        QVariantMap snapshot;
        {
            QMutexLocker lock(&d->mutex);
            // Removing an absent key ends here, without touching the file or sending a signal.
            if (d->values.remove(key) == 0) {
                return;
            }
            snapshot = d->values;
        }
        error = d->save(snapshot);
    }
    emit valueChanged(key);
    if (!error.isEmpty()) {
        emit writeFailed(error);
    }
}

QStringList Preferences::keys() const {
    QMutexLocker lock(&d->mutex);
    return d->values.keys();
}

namespace {

// The match is exact and relies on values being in stored form: an int set by a caller is found as
// LongLong. An absent key gives an invalid variant, whose type matches none of those asked for.
template <typename T> std::optional<T> typed(const QVariant &value, QMetaType::Type type) {
    if (value.metaType().id() != type) {
        return std::nullopt;
    }
    return value.value<T>();
}

} // namespace

std::optional<bool> Preferences::boolValue(const QString &key) const {
    return typed<bool>(value(key), QMetaType::Bool);
}

std::optional<qint64> Preferences::integerValue(const QString &key) const {
    return typed<qint64>(value(key), QMetaType::LongLong);
}

std::optional<double> Preferences::doubleValue(const QString &key) const {
    const QVariant stored = value(key);
    if (stored.metaType().id() == QMetaType::LongLong) {
        // Integers beyond 2^53 may be rounded here: 9007199254740993 reads as 9007199254740992.
        return double(stored.toLongLong());
    }
    return typed<double>(stored, QMetaType::Double);
}

std::optional<QString> Preferences::stringValue(const QString &key) const {
    return typed<QString>(value(key), QMetaType::QString);
}

std::optional<QByteArray> Preferences::dataValue(const QString &key) const {
    return typed<QByteArray>(value(key), QMetaType::QByteArray);
}

std::optional<QVariantList> Preferences::arrayValue(const QString &key) const {
    return typed<QVariantList>(value(key), QMetaType::QVariantList);
}

std::optional<QVariantMap> Preferences::dictionaryValue(const QString &key) const {
    return typed<QVariantMap>(value(key), QMetaType::QVariantMap);
}

// Makes the map equal to what the file holds and reports each key that differs. If memory has a=1,
// b=2 and the file has b=3, c=4, the first loop finds a and b, the second c. A missing file
// empties the map and reports every former key.
void Preferences::reload() {
    QStringList changed;
    QString error;
    {
        QMutexLocker writeLock(&d->writeMutex);
        QVariantMap loaded;
        error = d->load(loaded);
        QMutexLocker lock(&d->mutex);
        for (auto it = d->values.cbegin(); it != d->values.cend(); ++it) {
            const auto fresh = loaded.constFind(it.key());
            if (fresh == loaded.cend() || !same(it.value(), *fresh)) {
                changed.append(it.key());
            }
        }
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
            if (!d->values.contains(it.key())) {
                changed.append(it.key());
            }
        }
        d->values = std::move(loaded);
    }
    // Gives the signals one order by key, instead of old keys first and new ones after. They are
    // sent after the map is replaced, so a slot that reads a key sees the loaded state.
    changed.sort();
    for (const QString &key : std::as_const(changed)) {
        emit valueChanged(key);
    }
    if (!error.isEmpty()) {
        emit writeFailed(error);
    }
}

bool Preferences::isStorable(const QVariant &value) {
    // Runs the same conversion as setValue(), so the two agree on what can be stored. An invalid
    // variant gives false here, though setValue() accepts it as a removal.
    return normalized(value, 0).has_value();
}

QString Preferences::lastWriteError() const {
    QMutexLocker lock(&d->mutex);
    return d->lastWriteError;
}

} // namespace tarnwick::platform

#include "moc_Preferences.cpp"
