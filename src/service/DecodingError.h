#pragma once

#include <QString>

#include <cstddef>
#include <exception>
#include <string>

namespace tarnwick {

// A reply of the service that could not be read as the record it should hold. It names the key path
// of the fault (e.g. "realtime.tokens.cacheRead", "town_invites[2].id", "[0].id" for a bare list) and
// its kind. The API client throws it unchanged to its callers, which log userText().
class DecodingError : public std::exception {
public:
    enum class Kind {
        invalidJson,      // the bytes are not one well-formed JSON value
        missingKey,       // a required key is not in the object
        nullValue,        // a required member is null
        wrongType,        // the JSON type does not fit (a text for an integer, 2.5 for an integer, ...)
        numberOutOfRange, // a whole number outside the signed 64-bit range
        tooLarge,         // the reply is longer than a client reads
        notANumber,       // a lenient number that is neither a JSON number nor a text wholly holding one
    };

    // `detail` is where the bytes stopped being JSON for invalidJson (a byte offset, never an excerpt: a
    // reply may hold tokens), the expected type for wrongType and the limit for tooLarge.
    DecodingError(Kind kind, QString path, QString detail = {});

    Kind kind() const { return kind_; }
    // The key path from the top of the decoded value; empty when the fault is the value itself.
    QString path() const { return path_; }
    QString detail() const { return detail_; }
    QString userText() const;
    const char *what() const noexcept override { return what_.c_str(); }

    // The same fault seen from the object that holds it under `key`, or from the list that holds it at `index`.
    DecodingError insideKey(const QString &key) const;
    DecodingError insideIndex(std::size_t index) const;

private:
    DecodingError withPath(QString path) const;

    Kind kind_;
    QString path_;
    QString detail_;
    std::string what_;
};

} // namespace tarnwick
