/*
 * Words the service errors and recognises them again. Both factories go through the private
 * constructor, which stores the text of userText() once for what() to return. isHTTPStatus() goes
 * the other way, from a captured exception back to its kind and status.
 */
#include "service/APIError.h"

#include <algorithm>

#include <utility>

namespace tarnwick {

// what_ must stay the last member declared: userText() reads the other three, which have to be
// initialised by then.
APIError::APIError(Kind kind, int statusCode, QString path)
    : kind_(kind)
    , statusCode_(statusCode)
    , path_(std::move(path))
    , what_(userText().toStdString()) {}

APIError APIError::httpError(int statusCode, QString path) {
    return APIError(Kind::httpError, statusCode, std::move(path));
}

APIError APIError::userNotFound() {
    return APIError(Kind::userNotFound, 0, {});
}

QString APIError::reason(int statusCode) {
    switch (statusCode) {
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 429:
        return QStringLiteral("Rate Limited");
    default:
        break;
    }
    if (statusCode >= 500 && statusCode <= 599) {
        return QStringLiteral("Server Error");
    }
    return QStringLiteral("HTTP ") + QString::number(statusCode);
}

QString APIError::userText() const {
    switch (kind_) {
    case Kind::userNotFound:
        return QStringLiteral("User not found");
    case Kind::httpError:
        break;
    }
    // Status 0 gives "0 HTTP 0 on " and the path.
    return QString::number(statusCode_) + QLatin1Char(' ') + reason(statusCode_) + QStringLiteral(" on ") + path_;
}

bool APIError::isHTTPStatus(const std::exception_ptr &error, std::initializer_list<int> statuses) {
    // Rethrowing a null exception_ptr is undefined behaviour, so no error answers false here.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const APIError &apiError) {
        // userNotFound carries status 0 and would otherwise match a list holding 0.
        if (apiError.kind() != Kind::httpError) {
            return false;
        }
        return std::find(statuses.begin(), statuses.end(), apiError.statusCode()) != statuses.end();
    } catch (...) {
        return false;
    }
}

} // namespace tarnwick
