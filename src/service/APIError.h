#pragma once

#include <QString>

#include <exception>
#include <initializer_list>
#include <string>

namespace tarnwick {

// The error of a typed call of the service API: an answer outside 200 to 299 (httpError), or the service not
// knowing the signed-in user when a key is created (userNotFound). Two errors are equal when they have the
// same kind and the same status and path.
class APIError : public std::exception {
public:
    enum class Kind {
        httpError,
        userNotFound,
    };

    // `statusCode` is 0 when the answer was not an HTTP answer; `path` is the request path without the base URL
    // and without any query.
    static APIError httpError(int statusCode, QString path);
    static APIError userNotFound();

    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; } // 0 for userNotFound
    QString path() const { return path_; }         // empty for userNotFound

    // "User not found", or the status, a space, the reason, " on " and the path: "404 Not Found on
    // /v1/usage/status", "418 HTTP 418 on /v1/api-keys".
    QString userText() const;
    const char *what() const noexcept override { return what_.c_str(); }

    // The reason word of a status: "Unauthorized" (401), "Forbidden" (403), "Not Found" (404), "Rate Limited"
    // (429), "Server Error" (500 to 599), otherwise "HTTP " and the status.
    static QString reason(int statusCode);

    // Whether `error` is an HTTP answer of the service with one of `statuses`.
    static bool isHTTPStatus(const std::exception_ptr &error, std::initializer_list<int> statuses);
    // Whether the service refused the key itself (401 or 403), as opposed to not answering about it.
    static bool isKeyRejection(const std::exception_ptr &error) { return isHTTPStatus(error, {401, 403}); }

    bool operator==(const APIError &other) const {
        return kind_ == other.kind_ && statusCode_ == other.statusCode_ && path_ == other.path_;
    }

private:
    APIError(Kind kind, int statusCode, QString path);

    Kind kind_;
    int statusCode_;
    QString path_;
    std::string what_;
};

} // namespace tarnwick
