#include "community/CommunitySubmissions.h"

#include "community/CommunityFiles.h"
#include "community/CommunityVerifier.h"
#include "crew/engine/CrewRole.h"
#include "crew/team/TeamSnapshot.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "service/APIClient.h"
#include "service/CommunityAPIError.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/ServiceConfig.h"
#include "service/WireJson.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

// The links file holds one short entry per agent ever submitted; anything far larger is not ours.
constexpr std::int64_t linksLimit = 1 << 20;

} // namespace

void from_json(const nlohmann::json &json, AgentSubmission &submission) {
    wire::expectObject(json);
    submission.id = wire::required(json, "id", wire::text);
    submission.name = wire::required(json, "name", wire::text);
    submission.status = wire::required(json, "status", wire::text);
    submission.reviewerNote = wire::optional(json, "reviewerNote", wire::text);
    submission.replaces = wire::optional(json, "replaces", wire::text);
    submission.memberId = wire::optional(json, "memberId", wire::text);
    submission.agentVersion = wire::optional(json, "agentVersion", wire::integer);
    submission.createdAt = wire::required(json, "createdAt", wire::text);
    submission.updatedAt = wire::required(json, "updatedAt", wire::text);
}

void from_json(const nlohmann::json &json, AgentSubmissionReceipt &receipt) {
    wire::expectObject(json);
    receipt.id = wire::required(json, "id", wire::text);
    receipt.status = wire::required(json, "status", wire::text);
}

void from_json(const nlohmann::json &json, AgentRequestReceipt &receipt) {
    wire::expectObject(json);
    receipt.id = wire::required(json, "id", wire::text);
}

std::optional<CommunityStanding> CommunityStanding::of(const TeamMember &member, const CommunityCatalogFile *library,
                                                       const AgentSubmission *submission) {
    if (member.persona && member.persona->community) {
        if (library == nullptr)
            return std::nullopt;
        const QString &id = *member.persona->community;
        for (const auto &held : library->members) {
            if (held.id != id)
                continue;
            const qint64 version = held.agentVersion;
            const qint64 installed = member.persona->communityVersion.value_or(0);
            if (version > installed)
                return updateAvailable(version);
            return plain(Kind::current);
        }
        return plain(Kind::gone);
    }
    if (member.name == QLatin1String("chief-of-staff"))
        return std::nullopt;
    if (member.persona) {
        for (const auto &role : CrewRole::catalog()) {
            if (role.id == member.name)
                return std::nullopt;
        }
    }
    if (submission == nullptr)
        return plain(Kind::canSubmit);
    if (submission->status == QLatin1String("pending"))
        return plain(Kind::inReview);
    if (submission->status == QLatin1String("changes_requested"))
        return changesRequested(submission->reviewerNote);
    if (submission->status == QLatin1String("rejected"))
        return rejected(submission->reviewerNote);
    if (submission->status == QLatin1String("accepted"))
        return plain(Kind::listed);
    return plain(Kind::canSubmit);
}

CommunitySubmissionLinks::CommunitySubmissionLinks(QString path, platform::SystemLog *log)
    : path_(std::move(path))
    , log_(log) {}

QMap<QString, QString> CommunitySubmissionLinks::load() const {
    QMap<QString, QString> links;
    const auto bytes = platform::RegularFile::bytes(path_, 0, linksLimit);
    if (!bytes)
        return links;
    const auto json = nlohmann::json::parse(bytes->toStdString(), nullptr, false);
    if (!json.is_object())
        return links;
    for (auto entry = json.begin(); entry != json.end(); ++entry) {
        if (!entry.value().is_string())
            return {};
        links.insert(QString::fromStdString(entry.key()), QString::fromStdString(entry.value().get<std::string>()));
    }
    return links;
}

void CommunitySubmissionLinks::save(const QMap<QString, QString> &links) const {
    nlohmann::json object = nlohmann::json::object();
    for (auto entry = links.cbegin(); entry != links.cend(); ++entry)
        object[entry.key().toStdString()] = entry.value().toStdString();
    platform::AtomicFile::Options options;
    options.createFolders = true;
    try {
        platform::AtomicFile::write(path_, wire::encode(object), options);
    } catch (const platform::AtomicFile::Error &error) {
        platform::SystemLog &log = log_ != nullptr ? *log_ : CommunityVerifier::communityLog();
        log.write(platform::SystemLog::Level::error,
                  QStringLiteral("could not save which submission is whose: %1").arg(error.userText()));
    }
}

CommunitySubmissions::CommunitySubmissions(CommunitySubmissionLinks links, KeychainService keychain,
                                           const platform::Clock &clock, DebugLog &debugLog, QString baseURL,
                                           QNetworkAccessManager *session, QObject *parent)
    : QObject(parent)
    , linkStore_(std::move(links))
    , keychain_(std::move(keychain))
    , clock_(clock)
    , debugLog_(debugLog)
    , baseURL_(std::move(baseURL))
    , session_(session)
    , links_(linkStore_.load()) {}

CommunitySubmissions::~CommunitySubmissions() = default;

CommunitySubmissions &CommunitySubmissions::shared() {
    static CommunitySubmissions submissions(
        CommunitySubmissionLinks(CommunityFiles::localFile(CommunityFiles::submissionsName())), KeychainService(),
        platform::Clock::system(), DebugLog::shared());
    return submissions;
}

QString CommunitySubmissions::signInText() {
    return QStringLiteral("Sign in to Tarnwick first.");
}

QCoro::Task<std::unique_ptr<APIClient>> CommunitySubmissions::client() const {
    const QPointer<const CommunitySubmissions> self(this);
    std::optional<QString> key;
    try {
        key = co_await keychain_.read(KeychainService::Account::apiKey);
    } catch (const std::exception &) {
        // A keyring that cannot be read is taken as no sign-in: the user's way out is the same.
        key.reset();
    }
    // Gone while the keyring answered: its address, session and log are gone with it.
    if (!self)
        throw CommunityAPIError(0, QStringLiteral("The community submissions were closed."));
    if (!key || key->isEmpty())
        throw CommunityAPIError(0, signInText());
    auto made =
        std::make_unique<APIClient>(baseURL_.isEmpty() ? ServiceConfig::apiBaseURL() : baseURL_, *key, session_);
    made->setDebugLog(debugLog_);
    co_return made;
}

QCoro::Task<void> CommunitySubmissions::refresh(std::chrono::seconds minimumInterval) {
    if (links_.isEmpty())
        co_return;
    const QDateTime now = clock_.now();
    if (lastRead_ && lastRead_->secsTo(now) < minimumInterval.count())
        co_return;
    lastRead_ = now;
    QPointer<CommunitySubmissions> self(this);
    DebugLog *log = &debugLog_;
    try {
        const std::unique_ptr<APIClient> api = co_await client();
        std::vector<AgentSubmission> listed = co_await api->listSubmissions<AgentSubmission>();
        if (!self)
            co_return;
        submissions_ = QList<AgentSubmission>(listed.begin(), listed.end());
        emit submissionsChanged();
    } catch (...) {
        log->log(QStringLiteral("Community submissions not read: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> CommunitySubmissions::submit(CommunityDraft draft, QString agent, std::optional<QString> updating) {
    QPointer<CommunitySubmissions> self(this);
    const std::unique_ptr<APIClient> api = co_await client();
    const nlohmann::json body = draft.body();
    // Two statements rather than one conditional: the compiler mishandles a co_await in each branch of one.
    AgentSubmissionReceipt receipt;
    if (updating)
        receipt = co_await api->updateSubmission<AgentSubmissionReceipt>(*updating, body);
    else
        receipt = co_await api->submitAgent<AgentSubmissionReceipt>(body);
    if (!self)
        co_return;
    links_.insert(agent, receipt.id);
    linkStore_.save(links_);
    emit linksChanged();
    lastRead_.reset();
    co_await refresh(std::chrono::seconds(0));
}

QCoro::Task<void> CommunitySubmissions::request(QString text) {
    const std::unique_ptr<APIClient> api = co_await client();
    co_await api->requestAgent<AgentRequestReceipt>(CommunityDraft::trimmingWhiteSpace(text));
}

std::optional<AgentSubmission> CommunitySubmissions::submission(const QString &agent) const {
    const auto link = links_.constFind(agent);
    if (link == links_.constEnd())
        return std::nullopt;
    for (const auto &listed : submissions_) {
        if (listed.id == *link)
            return listed;
    }
    return std::nullopt;
}

} // namespace tarnwick

#include "moc_CommunitySubmissions.cpp"
