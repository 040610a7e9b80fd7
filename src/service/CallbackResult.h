#pragma once

#include <QString>

#include <variant>

namespace tarnwick {

// What a sign-in callback URL carries: an authorization code to exchange, or tokens handed over
// directly. Two results are equal when they are the same case with equal texts.
class CallbackResult {
public:
    struct Code {
        QString code;
        QString state;
        bool operator==(const Code &) const = default;
    };
    struct Tokens {
        QString idToken;
        QString refreshToken;
        QString state;
        bool operator==(const Tokens &) const = default;
    };

    static CallbackResult code(QString code, QString state);
    static CallbackResult tokens(QString idToken, QString refreshToken, QString state);

    bool isCode() const { return std::holds_alternative<Code>(value_); }
    bool isTokens() const { return std::holds_alternative<Tokens>(value_); }
    // Only for the matching case.
    const Code &asCode() const { return std::get<Code>(value_); }
    const Tokens &asTokens() const { return std::get<Tokens>(value_); }
    // The state of either case.
    const QString &state() const;

    bool operator==(const CallbackResult &) const = default;

private:
    explicit CallbackResult(std::variant<Code, Tokens> value)
        : value_(std::move(value)) {}
    std::variant<Code, Tokens> value_;
};

} // namespace tarnwick
