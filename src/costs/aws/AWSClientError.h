#pragma once

#include <QString>

#include <exception>
#include <iosfwd>
#include <string>

namespace tarnwick {

// The one error of everything that reaches AWS: the request client, the credential provider and the AWS CLI
// runs. It carries no user text of its own; the cost fetchers turn it into the error the user sees. Two errors
// are equal when they have the same kind and the same data.
class AWSClientError : public std::exception {
public:
    enum class Kind {
        needsSignIn,            // the AWS CLI reports an ended or missing sign-in for `profile()`
        accessDenied,           // AWS denies access (other than Cost Explorer being off); `message()` is AWS's
        invalidProfileName,     // `name()` fails the safe-name rule before any file or CLI is touched
        cliFailed,              // an AWS CLI run failed otherwise; `message()` is a sentence for the user
        service,                // an AWS error code no other kind covers: `code()` and `message()`
        notConnected,           // nothing to sign with, or the credentials source failed in another way
        cliMissing,             // no AWS CLI was found, or it failed to start
        credentialsInvalid,     // AWS rejects the keys or the signature
        costExplorerNotEnabled, // Cost Explorer is not enabled for the account
        network,                // the request failed in transport, or the answer was not HTTP
    };

    static AWSClientError needsSignIn(QString profile);
    static AWSClientError accessDenied(QString message);
    static AWSClientError invalidProfileName(QString name);
    static AWSClientError cliFailed(QString message);
    static AWSClientError service(QString code, QString message);
    static AWSClientError notConnected();
    static AWSClientError cliMissing();
    static AWSClientError credentialsInvalid();
    static AWSClientError costExplorerNotEnabled();
    static AWSClientError network();

    // The error an AWS error code stands for (compared exactly) with its message: "AccessDeniedException" and
    // "AccessDenied" give costExplorerNotEnabled when the message mentions "not enabled for cost explorer" in
    // any case, else accessDenied; "DataUnavailableException" gives costExplorerNotEnabled; the codes of keys
    // or signatures AWS refuses give credentialsInvalid; everything else, the expired-token codes included,
    // service with the code and message.
    static AWSClientError fromCode(const QString &code, const QString &message);
    // The error an AWS CLI run stands for, from its error output, for `profile`. In order, the first that
    // matches (in any letter case): a profile that "could not be found" → notConnected; "invalid choice" (an
    // old CLI without export-credentials) → cliFailed with the too-old text; a phrase of an ended or missing
    // sign-in → needsSignIn; otherwise cliFailed with the first 300 characters of the trimmed output, or with
    // "The AWS CLI failed without saying why." when there is none.
    static AWSClientError fromCLIOutput(const QString &output, const QString &profile);
    // Whether `error` means AWS refused the credentials in use, so that cached ones must be forgotten: every
    // credentialsInvalid, and the service errors of an expired session token. Those stay service errors so
    // that the user is asked to sign in again rather than told the keys are wrong.
    static bool rejectsCredentials(const AWSClientError &error);

    Kind kind() const { return kind_; }
    QString profile() const { return kind_ == Kind::needsSignIn ? first_ : QString(); }
    QString name() const { return kind_ == Kind::invalidProfileName ? first_ : QString(); }
    QString code() const { return kind_ == Kind::service ? first_ : QString(); }
    QString message() const { return second_; }

    // The kind and its data, for logs and test output ("service(ThrottlingException, Rate exceeded)").
    QString debugText() const;
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const AWSClientError &other) const {
        return kind_ == other.kind_ && first_ == other.first_ && second_ == other.second_;
    }

private:
    AWSClientError(Kind kind, QString first, QString second);

    Kind kind_;
    QString first_;  // the profile, the refused name or the code
    QString second_; // the message
    std::string what_;
};

// GoogleTest's printer.
void PrintTo(const AWSClientError &error, std::ostream *out);

// What an AWS request ends with when its owner stopped it or went away while it was in flight: no failure to
// report, the caller's work simply ends.
class AWSRequestCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "The AWS request was cancelled."; }
};

} // namespace tarnwick
