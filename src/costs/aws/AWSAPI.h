#pragma once

#include "costs/aws/AWSClientError.h"
#include "costs/aws/AWSCredentials.h"
#include "costs/aws/SigV4.h"
#include "service/ReplyOwner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// One row of a Cost Explorer reply: one linked account in one month.
struct AWSCostRow {
    QString periodStart; // the month's "yyyy-MM-dd" start; empty when the reply lacks it
    QString account;     // the linked account id
    double amount = 0;   // the unblended cost; 0 when missing, not a number or not finite
    QString unit;        // the currency; "USD" when missing
    bool estimated = false;

    bool operator==(const AWSCostRow &other) const = default;
};

// The client of the AWS web APIs the cost feature reads: Cost Explorer's GetCostAndUsage, Organizations'
// ListAccounts and DescribeOrganization, and STS's GetCallerIdentity. One value stands for one AWS login; it
// holds five closures and nothing else, so it is cheap to copy and keeps no state. Every request is an HTTPS
// POST to the path "/" of the service's endpoint, signed for us-east-1, with a 20 s time-out. A request AWS
// answers with a server error (5xx) or with throttling is tried again after the pauses of `retryPauses`, so a
// passing outage does not fail a reading until the next one; other failures are not retried.
// The operations throw AWSClientError, or AWSRequestCancelled when the transport's owner stopped the request.
// It writes no log lines. Main thread, like the transport.
class AWSAPI {
public:
    // The credentials to sign with. An AWSClientError it throws is passed on; anything else is notConnected.
    using Credentials = std::function<QCoro::Task<AWSCredentials>()>;
    // Called when AWS rejected the credentials, before the error is thrown. Must not throw.
    using CredentialsRejected = std::function<QCoro::Task<void>()>;
    // Sends one POST request with its body. Throws AWSRequestCancelled when its owner stopped the request;
    // anything else it throws counts as a transport failure.
    using Transport = std::function<QCoro::Task<ReplyOwner::Answer>(QNetworkRequest request, QByteArray body)>;
    using Now = std::function<QDateTime()>;
    // Pauses for `length` before a request is tried again. Must not throw.
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds length)>;

    Credentials credentials;
    CredentialsRejected credentialsRejected;
    Transport transport;
    Now now;
    // Empty: a timer of the event loop.
    Wait wait;

    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};
    static constexpr int costExplorerPageLimit = 20;
    static constexpr int listAccountsPageLimit = 200;
    // The pause before each further try of a request that may succeed later: up to four tries in about 7 s.
    static constexpr std::array<std::chrono::milliseconds, 3> retryPauses{
        std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};

    struct CallerIdentity {
        QString account;
        QString arn;
        bool operator==(const CallerIdentity &other) const = default;
    };

    // Every row of every page, in reply order. `start` and `end` are "yyyy-MM-dd", `end` exclusive; a text of
    // another form fails with service("ValidationException", "Dates must be yyyy-MM-dd.") before anything is
    // asked or sent.
    QCoro::Task<std::vector<AWSCostRow>> costAndUsage(QString start, QString end) const;
    // Account id to name for the organization, later pages replacing earlier names.
    QCoro::Task<QMap<QString, QString>> listAccounts() const;
    // The organization's management account id; none when the account belongs to no organization.
    QCoro::Task<std::optional<QString>> describeOrganization() const;
    // Which account and principal the credentials are.
    QCoro::Task<CallerIdentity> callerIdentity() const;

    // Where a request goes and how it is signed.
    struct Endpoint {
        QUrl url;
        QString region;
        QString service; // the signing name
        std::optional<QString> target;
    };
    // AWS's published hosts: Cost Explorer and Organizations of us-east-1, and the global STS. Each can be
    // replaced at run time by an absolute http or https URL in TARNWICK_AWS_CE_URL,
    // TARNWICK_AWS_ORGANIZATIONS_URL or TARNWICK_AWS_STS_URL (read on every request, as the service's own
    // overrides are; anything else is ignored); the region and service stay.
    static Endpoint costExplorerEndpoint();
    static Endpoint listAccountsEndpoint();
    static Endpoint describeOrganizationEndpoint();
    static Endpoint stsEndpoint();

    // The headers of the two request kinds (the signer adds its own).
    static SigV4::Headers jsonHeaders(const QString &target);
    static SigV4::Headers stsHeaders();
    // The GetCostAndUsage body: sorted keys, no spaces, "NextPageToken" only with a token.
    static QByteArray costAndUsageBody(const QString &start, const QString &end,
                                       const std::optional<QString> &nextPageToken);

    // The readers of the replies. Each throws service("UnreadableResponse", ...) for a reply it cannot read.
    struct CostPage {
        std::vector<AWSCostRow> rows;
        std::optional<QString> nextPageToken;
    };
    static CostPage readCostRows(const QByteArray &body);
    struct AccountsPage {
        QMap<QString, QString> names;
        std::optional<QString> nextToken;
    };
    static AccountsPage readAccounts(const QByteArray &body);
    static QString readOrganization(const QByteArray &body);
    static CallerIdentity readCallerIdentity(const QByteArray &body);

    // The error of a reply outside 200 to 299, given its "x-amzn-ErrorType" header. A reply with neither an
    // error code nor a message of AWS's (a proxy's HTML page, an empty body) is service("HTTP <status>") with
    // errorReplyText(): its body is never shown. Never throws.
    static AWSClientError readError(int status, const std::optional<QByteArray> &errorType, const QByteArray &body);
    // "AWS answered with an error (502). Try again later." for a server error or 429, without the second
    // sentence for any other status.
    static QString errorReplyText(int status);
    // Whether a reply of `status` read as `error` may succeed when tried again: every status from 500 to 599,
    // 429, and AWS's throttling codes whatever the status.
    static bool isRetryable(int status, const AWSClientError &error);
    // The trimmed text between the first "<name>" and the first "</name>" after it; none when either is missing.
    static std::optional<QString> xmlValue(const QString &name, const QString &text);
    // "namespace#Name:detail" → "Name", after trimming spaces and tabs.
    static QString normalizeErrorCode(const QString &code);
    // Whether `text` has the form of a day: digits in pieces of 4, 2 and 2 between two "-".
    static bool isDayText(const QString &text);
    // The whole text as a number; none for anything else and for a value that is not finite.
    static std::optional<double> amountValue(const QString &text);

    // Sends one request: signs it and returns the body of a reply from 200 to 299.
    static QCoro::Task<QByteArray> send(AWSAPI api, Endpoint endpoint, QByteArray body, SigV4::Headers headers);
};

} // namespace tarnwick
