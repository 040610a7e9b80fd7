#pragma once

// Helpers of the service record tests: expectations on DecodingError and tables of edits applied to one
// valid document, so each case states only what it changes and what it expects.
#include "QtPrinters.h"
#include "service/DecodingError.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick::test {

inline const char *kindName(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::invalidJson:
        return "invalidJson";
    case DecodingError::Kind::missingKey:
        return "missingKey";
    case DecodingError::Kind::nullValue:
        return "nullValue";
    case DecodingError::Kind::wrongType:
        return "wrongType";
    case DecodingError::Kind::numberOutOfRange:
        return "numberOutOfRange";
    case DecodingError::Kind::tooLarge:
        return "tooLarge";
    case DecodingError::Kind::notANumber:
        return "notANumber";
    }
    return "?";
}

// The decoding fault a case expects: its kind and the key path it names.
struct Failure {
    DecodingError::Kind kind;
    QString path;
};

template <typename Decode>::testing::AssertionResult failsWith(Decode decode, const Failure &expected) {
    try {
        decode();
    } catch (const DecodingError &error) {
        if (error.kind() == expected.kind && error.path() == expected.path)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "failed with " << kindName(error.kind()) << " at \"" << error.path().toStdString() << "\", expected "
               << kindName(expected.kind) << " at \"" << expected.path.toStdString() << "\"";
    }
    return ::testing::AssertionFailure() << "decoded, expected " << kindName(expected.kind) << " at \""
                                         << expected.path.toStdString() << "\"";
}

// One edit of a JSON document: the value at `pointer` set to the JSON text `value`, or removed when it is empty.
struct Edit {
    std::string pointer;
    std::optional<std::string> value;
};

inline Edit set(std::string pointer, std::string jsonText) {
    return {std::move(pointer), std::move(jsonText)};
}
inline Edit removed(std::string pointer) {
    return {std::move(pointer), std::nullopt};
}

inline QByteArray edited(const std::string &baseJson, const std::vector<Edit> &edits) {
    nlohmann::json document = nlohmann::json::parse(baseJson);
    for (const Edit &edit : edits) {
        const nlohmann::json::json_pointer pointer(edit.pointer);
        if (edit.value)
            document[pointer] = nlohmann::json::parse(*edit.value);
        else
            document.at(pointer.parent_pointer()).erase(pointer.back());
    }
    return QByteArray::fromStdString(document.dump());
}

template <typename Record> struct EditCase {
    std::string name;
    std::vector<Edit> edits;
    // A check of the decoded record, or the fault the decoding must report.
    std::variant<std::function<void(const Record &)>, Failure> expected;
};

template <typename Record, typename Decode>
void runEditCases(const std::string &baseJson, const std::vector<EditCase<Record>> &cases, Decode decode) {
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QByteArray body = edited(baseJson, testCase.edits);
        if (const auto *failure = std::get_if<Failure>(&testCase.expected)) {
            EXPECT_TRUE(failsWith([&] { decode(body); }, *failure)) << body.toStdString();
            continue;
        }
        try {
            std::get<0>(testCase.expected)(decode(body));
        } catch (const DecodingError &error) {
            ADD_FAILURE() << "failed: " << error.userText().toStdString() << "\n" << body.toStdString();
        }
    }
}

} // namespace tarnwick::test
