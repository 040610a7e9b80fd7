#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tarnwick {

// A community library call the service refused: the HTTP status (0 when the answer was not an HTTP answer, or
// when no call could be made) with the refusal text and the name of the form field it objects to, as the
// service's refusal body gave them. Equal when every member is equal.
class CommunityAPIError : public std::exception {
public:
    CommunityAPIError(int status, std::optional<QString> message = std::nullopt,
                      std::optional<QString> field = std::nullopt);

    int status() const { return status_; }
    const std::optional<QString> &message() const { return message_; }
    const std::optional<QString> &field() const { return field_; }

    // The service's message when it sent a non-empty one; otherwise a fixed text chosen by the status.
    QString userText() const;
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const CommunityAPIError &other) const {
        return status_ == other.status_ && message_ == other.message_ && field_ == other.field_;
    }

private:
    int status_;
    std::optional<QString> message_;
    std::optional<QString> field_;
    std::string what_;
};

} // namespace tarnwick
