#include "costs/aws/AWSAPI.h"

#include "service/ServiceConfig.h"
#include "service/WireJson.h"

#include <QCoroTimer>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace tarnwick {

using Json = nlohmann::json;

namespace {

const QString costExplorerUnreadable = QStringLiteral("Cost Explorer sent a response Tarnwick can't read.");
const QString organizationsUnreadable = QStringLiteral("Organizations sent a response Tarnwick can't read.");
const QString stsUnreadable = QStringLiteral("STS sent a response Tarnwick can't read.");

AWSClientError unreadable(const QString &message) {
    return AWSClientError::service(QStringLiteral("UnreadableResponse"), message);
}

// The built endpoint, or the environment's replacement of its base URL.
QUrl endpointURL(const char *variable, const char *built) {
    const QString override = ServiceConfig::normalizedBaseURL(qEnvironmentVariable(variable));
    return QUrl(override.isEmpty() ? QString::fromLatin1(built) : override + QLatin1Char('/'));
}

// The body as a JSON object; none when it is no JSON, or JSON of another kind.
std::optional<Json> jsonObject(const QByteArray &body) {
    try {
        Json value = wire::parse(body);
        if (value.is_object()) {
            return value;
        }
    } catch (const DecodingError &) {
    }
    return std::nullopt;
}

// The member `key` of an object when it is a text.
std::optional<QString> textMember(const Json &object, const char *key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get_ref<const std::string &>());
}

std::optional<QString> nonEmptyTextMember(const Json &object, const char *key) {
    std::optional<QString> text = textMember(object, key);
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// The member `key` of an object when it is of the kind `is` accepts; null otherwise.
const Json *member(const Json &object, const char *key, bool (Json::*is)() const noexcept) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    if (found == object.end() || !((*found).*is)()) {
        return nullptr;
    }
    return &*found;
}

QString decodedText(const QByteArray &bytes) {
    // Invalid sequences become U+FFFD.
    return QString::fromUtf8(bytes);
}

// The first page of a paged call has no token; the loop below runs the whole paging of one call.
QCoro::Task<std::vector<AWSCostRow>> runCostAndUsage(AWSAPI api, QString start, QString end) {
    if (!AWSAPI::isDayText(start) || !AWSAPI::isDayText(end)) {
        throw AWSClientError::service(QStringLiteral("ValidationException"),
                                      QStringLiteral("Dates must be yyyy-MM-dd."));
    }
    const AWSAPI::Endpoint endpoint = AWSAPI::costExplorerEndpoint();
    std::vector<AWSCostRow> rows;
    std::optional<QString> token;
    for (int requests = 1;; ++requests) {
        const QByteArray reply = co_await AWSAPI::send(api, endpoint, AWSAPI::costAndUsageBody(start, end, token),
                                                       AWSAPI::jsonHeaders(*endpoint.target));
        AWSAPI::CostPage page = AWSAPI::readCostRows(reply);
        rows.insert(rows.end(), std::make_move_iterator(page.rows.begin()), std::make_move_iterator(page.rows.end()));
        if (!page.nextPageToken || requests >= AWSAPI::costExplorerPageLimit) {
            break;
        }
        token = std::move(page.nextPageToken);
    }
    co_return rows;
}

QCoro::Task<QMap<QString, QString>> runListAccounts(AWSAPI api) {
    const AWSAPI::Endpoint endpoint = AWSAPI::listAccountsEndpoint();
    QMap<QString, QString> names;
    std::optional<QString> token;
    for (int requests = 1;; ++requests) {
        Json body = Json::object();
        if (token) {
            body["NextToken"] = token->toStdString();
        }
        const QByteArray reply =
            co_await AWSAPI::send(api, endpoint, wire::encode(body), AWSAPI::jsonHeaders(*endpoint.target));
        AWSAPI::AccountsPage page = AWSAPI::readAccounts(reply);
        names.insert(page.names);
        if (!page.nextToken || requests >= AWSAPI::listAccountsPageLimit) {
            break;
        }
        token = std::move(page.nextToken);
    }
    co_return names;
}

QCoro::Task<std::optional<QString>> runDescribeOrganization(AWSAPI api) {
    const AWSAPI::Endpoint endpoint = AWSAPI::describeOrganizationEndpoint();
    bool standsAlone = false;
    QByteArray reply;
    try {
        reply = co_await AWSAPI::send(api, endpoint, QByteArrayLiteral("{}"), AWSAPI::jsonHeaders(*endpoint.target));
    } catch (const AWSClientError &error) {
        if (error.kind() != AWSClientError::Kind::service ||
            error.code() != QLatin1String("AWSOrganizationsNotInUseException")) {
            throw;
        }
        standsAlone = true;
    }
    if (standsAlone) {
        co_return std::nullopt;
    }
    co_return AWSAPI::readOrganization(reply);
}

QCoro::Task<AWSAPI::CallerIdentity> runCallerIdentity(AWSAPI api) {
    const QByteArray reply =
        co_await AWSAPI::send(api, AWSAPI::stsEndpoint(),
                              QByteArrayLiteral("Action=GetCallerIdentity&Version=2011-06-15"), AWSAPI::stsHeaders());
    co_return AWSAPI::readCallerIdentity(reply);
}

} // namespace

QCoro::Task<std::vector<AWSCostRow>> AWSAPI::costAndUsage(QString start, QString end) const {
    return runCostAndUsage(*this, std::move(start), std::move(end));
}

QCoro::Task<QMap<QString, QString>> AWSAPI::listAccounts() const {
    return runListAccounts(*this);
}

QCoro::Task<std::optional<QString>> AWSAPI::describeOrganization() const {
    return runDescribeOrganization(*this);
}

QCoro::Task<AWSAPI::CallerIdentity> AWSAPI::callerIdentity() const {
    return runCallerIdentity(*this);
}

AWSAPI::Endpoint AWSAPI::costExplorerEndpoint() {
    return {endpointURL("TARNWICK_AWS_CE_URL", "https://ce.us-east-1.amazonaws.com/"), QStringLiteral("us-east-1"),
            QStringLiteral("ce"), QStringLiteral("AWSInsightsIndexService.GetCostAndUsage")};
}

AWSAPI::Endpoint AWSAPI::listAccountsEndpoint() {
    return {endpointURL("TARNWICK_AWS_ORGANIZATIONS_URL", "https://organizations.us-east-1.amazonaws.com/"),
            QStringLiteral("us-east-1"), QStringLiteral("organizations"),
            QStringLiteral("AWSOrganizationsV20161128.ListAccounts")};
}

AWSAPI::Endpoint AWSAPI::describeOrganizationEndpoint() {
    return {endpointURL("TARNWICK_AWS_ORGANIZATIONS_URL", "https://organizations.us-east-1.amazonaws.com/"),
            QStringLiteral("us-east-1"), QStringLiteral("organizations"),
            QStringLiteral("AWSOrganizationsV20161128.DescribeOrganization")};
}

AWSAPI::Endpoint AWSAPI::stsEndpoint() {
    return {endpointURL("TARNWICK_AWS_STS_URL", "https://sts.amazonaws.com/"), QStringLiteral("us-east-1"),
            QStringLiteral("sts"), std::nullopt};
}

SigV4::Headers AWSAPI::jsonHeaders(const QString &target) {
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/x-amz-json-1.1")},
            {QStringLiteral("X-Amz-Target"), target}};
}

SigV4::Headers AWSAPI::stsHeaders() {
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded; charset=utf-8")},
            {QStringLiteral("Accept"), QStringLiteral("application/json")}};
}

QByteArray AWSAPI::costAndUsageBody(const QString &start, const QString &end,
                                    const std::optional<QString> &nextPageToken) {
    Json body = {
        {"Granularity", "MONTHLY"},
        {"GroupBy", Json::array({{{"Key", "LINKED_ACCOUNT"}, {"Type", "DIMENSION"}}})},
        {"Metrics", Json::array({"UnblendedCost"})},
        {"TimePeriod", {{"End", end.toStdString()}, {"Start", start.toStdString()}}},
    };
    if (nextPageToken) {
        body["NextPageToken"] = nextPageToken->toStdString();
    }
    // nlohmann keeps an object's keys sorted, and the compact form has no spaces or line breaks.
    return wire::encode(body);
}

QCoro::Task<QByteArray> AWSAPI::send(AWSAPI api, Endpoint endpoint, QByteArray body, SigV4::Headers headers) {
    std::optional<AWSCredentials> credentials;
    std::optional<AWSClientError> refused;
    try {
        if (!api.credentials) {
            throw AWSClientError::notConnected();
        }
        credentials = co_await api.credentials();
    } catch (const AWSClientError &error) {
        refused = error;
    } catch (...) {
        refused = AWSClientError::notConnected();
    }
    if (refused) {
        throw *refused;
    }
    for (std::size_t tries = 1;; ++tries) {
        // Resolving the credentials can take seconds, and a retry waits: the signing time is read for each try.
        const QDateTime now = api.now ? api.now() : QDateTime::currentDateTimeUtc();
        const SigV4::Signature signature = SigV4::sign(QStringLiteral("POST"), endpoint.url, headers, body,
                                                       *credentials, endpoint.region, endpoint.service, now);

        ReplyOwner::Answer answer;
        bool cancelled = false;
        bool failed = false;
        try {
            QNetworkRequest request(endpoint.url);
            request.setTransferTimeout(int(requestTimeout.count()));
            // The signature travels in a header: a redirect may only stay on the endpoint's own origin.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
            for (auto header = signature.headers.cbegin(); header != signature.headers.cend(); ++header) {
                // The network layer writes Host itself, with the same value.
                if (header.key().toLower() == QLatin1String("host")) {
                    continue;
                }
                const QByteArray name = header.key().toLatin1();
                request.setRawHeader(name, ReplyOwner::checkedHeaderValue(header.value(), name.constData()));
            }
            if (!api.transport) {
                throw AWSClientError::network();
            }
            answer = co_await api.transport(std::move(request), body);
        } catch (const AWSRequestCancelled &) {
            cancelled = true;
        } catch (...) {
            failed = true;
        }
        if (cancelled) {
            throw AWSRequestCancelled();
        }
        if (failed || !answer.http) {
            throw AWSClientError::network();
        }
        if (answer.status >= 200 && answer.status <= 299) {
            co_return answer.body;
        }
        const AWSClientError error = readError(answer.status, answer.header("x-amzn-ErrorType"), answer.body);
        if (tries <= retryPauses.size() && isRetryable(answer.status, error)) {
            const std::chrono::milliseconds pause = retryPauses[tries - 1];
            // Named tasks, awaited apart: GCC 12 mishandles a temporary task awaited in a branch.
            QCoro::Task<void> waiting = api.wait ? api.wait(pause) : QCoro::sleepFor(pause);
            co_await std::move(waiting);
            continue;
        }
        if (AWSClientError::rejectsCredentials(error) && api.credentialsRejected) {
            co_await api.credentialsRejected();
        }
        throw error;
    }
}

AWSAPI::CostPage AWSAPI::readCostRows(const QByteArray &body) {
    const std::optional<Json> object = jsonObject(body);
    if (!object) {
        throw unreadable(costExplorerUnreadable);
    }
    CostPage page;
    if (const Json *results = member(*object, "ResultsByTime", &Json::is_array)) {
        for (const Json &result : *results) {
            if (!result.is_object()) {
                continue;
            }
            QString periodStart;
            if (const Json *period = member(result, "TimePeriod", &Json::is_object)) {
                periodStart = textMember(*period, "Start").value_or(QString());
            }
            const Json *estimatedFlag = member(result, "Estimated", &Json::is_boolean);
            const bool estimated = estimatedFlag != nullptr && estimatedFlag->get<bool>();
            const Json *groups = member(result, "Groups", &Json::is_array);
            if (groups == nullptr) {
                continue;
            }
            for (const Json &group : *groups) {
                const Json *keys = member(group, "Keys", &Json::is_array);
                if (keys == nullptr || keys->empty() ||
                    !std::all_of(keys->begin(), keys->end(), [](const Json &key) { return key.is_string(); })) {
                    continue;
                }
                const Json *metrics = member(group, "Metrics", &Json::is_object);
                const Json *cost = metrics != nullptr ? member(*metrics, "UnblendedCost", &Json::is_object) : nullptr;
                if (cost == nullptr) {
                    continue;
                }
                AWSCostRow row;
                row.periodStart = periodStart;
                row.account = QString::fromStdString(keys->front().get_ref<const std::string &>());
                row.amount = amountValue(textMember(*cost, "Amount").value_or(QString())).value_or(0);
                row.unit = textMember(*cost, "Unit").value_or(QStringLiteral("USD"));
                row.estimated = estimated;
                page.rows.push_back(std::move(row));
            }
        }
    }
    page.nextPageToken = nonEmptyTextMember(*object, "NextPageToken");
    return page;
}

AWSAPI::AccountsPage AWSAPI::readAccounts(const QByteArray &body) {
    const std::optional<Json> object = jsonObject(body);
    if (!object) {
        throw unreadable(organizationsUnreadable);
    }
    AccountsPage page;
    if (const Json *accounts = member(*object, "Accounts", &Json::is_array)) {
        for (const Json &account : *accounts) {
            const std::optional<QString> id = textMember(account, "Id");
            const std::optional<QString> name = textMember(account, "Name");
            if (id && name) {
                page.names.insert(*id, *name);
            }
        }
    }
    page.nextToken = nonEmptyTextMember(*object, "NextToken");
    return page;
}

QString AWSAPI::readOrganization(const QByteArray &body) {
    const std::optional<Json> object = jsonObject(body);
    const Json *organization = object ? member(*object, "Organization", &Json::is_object) : nullptr;
    const std::optional<QString> master =
        organization != nullptr ? nonEmptyTextMember(*organization, "MasterAccountId") : std::nullopt;
    if (!master) {
        throw unreadable(organizationsUnreadable);
    }
    return *master;
}

AWSAPI::CallerIdentity AWSAPI::readCallerIdentity(const QByteArray &body) {
    std::optional<QString> account;
    std::optional<QString> arn;
    if (const std::optional<Json> object = jsonObject(body)) {
        const Json *response = member(*object, "GetCallerIdentityResponse", &Json::is_object);
        const Json *result =
            response != nullptr ? member(*response, "GetCallerIdentityResult", &Json::is_object) : nullptr;
        if (result != nullptr) {
            account = textMember(*result, "Account");
            arn = textMember(*result, "Arn");
        }
    } else {
        const QString text = decodedText(body);
        account = xmlValue(QStringLiteral("Account"), text);
        arn = xmlValue(QStringLiteral("Arn"), text);
    }
    if (!account || !arn) {
        throw unreadable(stsUnreadable);
    }
    return {*account, *arn};
}

AWSClientError AWSAPI::readError(int status, const std::optional<QByteArray> &errorType, const QByteArray &body) {
    QString code;
    QString message;
    if (const std::optional<Json> object = jsonObject(body)) {
        const Json *error = member(*object, "Error", &Json::is_object);
        const Json &detail = error != nullptr ? *error : *object;
        code = textMember(*object, "__type")
                   .value_or(textMember(detail, "Code").value_or(textMember(detail, "code").value_or(QString())));
        message = textMember(detail, "message").value_or(textMember(detail, "Message").value_or(QString()));
    } else {
        const QString text = decodedText(body);
        code = xmlValue(QStringLiteral("Code"), text).value_or(QString());
        message = xmlValue(QStringLiteral("Message"), text).value_or(QString());
    }
    if (code.isEmpty() && errorType) {
        code = QString::fromUtf8(*errorType);
    }
    code = normalizeErrorCode(code);
    if (!code.isEmpty()) {
        return AWSClientError::fromCode(code, message);
    }
    // Without a code the body is no answer of AWS's own but a gateway's or proxy's page: HTML at best, which
    // the error box would show as markup.
    return AWSClientError::service(QStringLiteral("HTTP ") + QString::number(status),
                                   message.isEmpty() ? errorReplyText(status) : message);
}

namespace {

bool isServerTrouble(int status) {
    return (status >= 500 && status <= 599) || status == 429;
}

} // namespace

QString AWSAPI::errorReplyText(int status) {
    const QString said = QStringLiteral("AWS answered with an error (%1).").arg(status);
    return isServerTrouble(status) ? said + QStringLiteral(" Try again later.") : said;
}

bool AWSAPI::isRetryable(int status, const AWSClientError &error) {
    if (isServerTrouble(status)) {
        return true;
    }
    if (error.kind() != AWSClientError::Kind::service) {
        return false;
    }
    // The throttling codes of Cost Explorer ("LimitExceededException"), Organizations
    // ("TooManyRequestsException") and STS ("Throttling"), and the general ones.
    static const QStringList throttling = {
        QStringLiteral("ThrottlingException"),
        QStringLiteral("Throttling"),
        QStringLiteral("ThrottledException"),
        QStringLiteral("TooManyRequestsException"),
        QStringLiteral("RequestLimitExceeded"),
        QStringLiteral("LimitExceededException"),
        QStringLiteral("RequestThrottled"),
        QStringLiteral("RequestThrottledException"),
        QStringLiteral("SlowDown"),
    };
    return throttling.contains(error.code());
}

std::optional<QString> AWSAPI::xmlValue(const QString &name, const QString &text) {
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    const qsizetype opened = text.indexOf(open);
    if (opened < 0) {
        return std::nullopt;
    }
    const qsizetype from = opened + open.size();
    const qsizetype closed = text.indexOf(close, from);
    if (closed < 0) {
        return std::nullopt;
    }
    return text.mid(from, closed - from).trimmed();
}

QString AWSAPI::normalizeErrorCode(const QString &code) {
    qsizetype start = 0;
    qsizetype end = code.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && isBlank(code[start])) {
        ++start;
    }
    while (end > start && isBlank(code[end - 1])) {
        --end;
    }
    QString name = code.mid(start, end - start);
    if (const qsizetype hash = name.lastIndexOf(QLatin1Char('#')); hash >= 0) {
        name = name.mid(hash + 1);
    }
    if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
        name = name.left(colon);
    }
    return name;
}

bool AWSAPI::isDayText(const QString &text) {
    const QStringList pieces = text.split(QLatin1Char('-'));
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2) {
        return false;
    }
    for (const QString &piece : pieces) {
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return false;
            }
        }
    }
    return true;
}

std::optional<double> AWSAPI::amountValue(const QString &text) {
    std::string digits = text.toStdString();
    // A leading "+" is a sign the C++ reader does not take; a second sign after it is still refused.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') {
        digits.erase(0, 1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const char *first = digits.data();
    const char *last = first + digits.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // Out of range (1e999) and the not-finite spellings ("nan", "inf") would make every total NaN or infinite.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace tarnwick
