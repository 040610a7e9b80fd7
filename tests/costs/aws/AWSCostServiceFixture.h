// The AWS cost service's test bench: a fake AWS on 127.0.0.1 whose accounts answer by access key id, static
// profiles written into a temporary ~/.aws, and a fake `aws` program for the sign-in.
#pragma once

#include "costs/aws/AWSCostService.h"

#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProcessRunner.h"
#include "costs/aws/AWSSignInWatcher.h"
#include "costs/aws/AWSTransport.h"
#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostMonitor.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace tarnwick::test {

using namespace std::chrono_literals;

inline const QDateTime march15 = QDateTime(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc());

class FakeSecrets : public AWSSecretStoring {
public:
    QCoro::Task<std::optional<QString>> read(QString account) override {
        std::optional<QString> value;
        if (items.contains(account)) {
            value = items.value(account);
        }
        co_return value;
    }
    QCoro::Task<void> save(QString value, QString account) override {
        if (failSaving == account) {
            throw AWSKeychainError::saveFailed(platform::Keychain::Status::Unavailable);
        }
        items.insert(account, value);
        co_return;
    }
    QCoro::Task<void> remove(QString account) override {
        ++removals;
        items.remove(account);
        co_return;
    }
    QMap<QString, QString> items;
    QString failSaving;
    int removals = 0;
};

class NoRunner : public AWSProcessRunning {
public:
    QCoro::Task<AWSProcessResult> run(QString, QStringList, std::optional<std::map<QString, QString>>,
                                      double) override {
        throw AWSLaunchError(QStringLiteral("no AWS CLI in tests"));
    }
};

class FakeWatcher : public AWSSignInWatching {
public:
    void start(std::function<void()>) override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

class QuietNotifier : public AlertNotifying {
public:
    bool costAlertsEnabled() const override { return false; }
    void requestPermissionIfNeeded() override {}
    void post(const QString &, const QString &, const QString &) override {}
};

// One fake account per access key id: who it is, its organization and its spend.
struct FakeAccount {
    QString account;
    std::optional<QString> management{}; // none: outside any organization
    bool organizationRefused = false;
    double spend = 10;
    std::optional<QByteArray> costFailure{}; // an error type Cost Explorer answers with
    std::chrono::milliseconds stsDelay{0};
    std::chrono::milliseconds costDelay{0};
    std::function<void()> onIdentity{}; // runs as STS receives the request, before it answers
};

inline QCoro::Task<std::optional<QString>> givePath(std::optional<QString> path) {
    co_return path;
}

// A fake `aws`: "sso login" runs append their arguments to bin/logins (one line each) and their pid to bin/pid-n;
// run n starts a child of its own in its group (as a browser would be) and writes its pid to bin/browser-n when
// bin/browser is there, then prints bin/prompt-n when there, waits until bin/release-n exists when bin/hold is there,
// hangs when bin/hang-n is there, and exits with the number in bin/exit-n (0 when absent). "configure
// export-credentials --profile NAME" appends NAME to bin/exports and gives the keys AKIA + NAME in capitals once
// bin/signed-in exists, else fails as an expired sign-in does.
inline const QByteArray fakeAWSScript = R"SH(#!/bin/sh
dir="$(dirname "$0")"
case "$1 $2" in
"sso login")
    printf '%s\n' "$*" >> "$dir/logins"
    n=$(wc -l < "$dir/logins" | tr -d ' ')
    echo $$ > "$dir/pid-$n"
    if [ -f "$dir/browser" ]; then
        sleep 300 </dev/null >/dev/null 2>&1 &
        echo $! > "$dir/browser-$n"
    fi
    if [ -f "$dir/prompt-$n" ]; then cat "$dir/prompt-$n"; fi
    if [ -f "$dir/hang-$n" ]; then exec sleep 60; fi
    if [ -f "$dir/hold" ]; then
        while [ ! -f "$dir/release-$n" ]; do sleep 0.02; done
    fi
    exit "$(cat "$dir/exit-$n" 2>/dev/null || echo 0)";;
"configure export-credentials")
    printf '%s\n' "$4" >> "$dir/exports"
    if [ -f "$dir/signed-in" ]; then
        printf '{"Version":1,"AccessKeyId":"AKIA%s","SecretAccessKey":"s"}' "$(printf '%s' "$4" | tr a-z A-Z)"
        exit 0
    fi
    echo "Error loading SSO Token: Token has expired and refresh failed" >&2
    exit 255;;
esac
exit 2
)SH";

inline QByteArray keyIdOf(const RecordedRequest &request) {
    const QByteArray authorization = request.header("Authorization");
    const qsizetype start = authorization.indexOf("Credential=") + 11;
    return authorization.mid(start, authorization.indexOf('/', start) - start);
}

// A manual clock that counts the reads of its boot clock: the service's pauses look at it on a short real timer,
// so once it has been read after an advance the pause has seen the new time, and a check that nothing happened
// then needs no guess at how long a loaded machine takes to get there.
class WatchedClock final : public platform::Clock {
public:
    explicit WatchedClock(const QDateTime &start) : clock_(start) {}
    QDateTime now() const override { return clock_.now(); }
    Duration bootTime() const override {
        ++bootReads_;
        return clock_.bootTime();
    }
    void advance(Duration by) { clock_.advance(by); }
    int bootReads() const { return bootReads_; }

private:
    platform::ManualClock clock_;
    mutable std::atomic<int> bootReads_{0};
};

// `Secrets` is where the service keeps the pasted keys: FakeSecrets, or the real keyring store for tests that
// run against a session keyring of their own.
template <typename Secrets> class AWSCostServiceBench : public ::testing::Test {
protected:
    AWSCostServiceBench()
        : ce_("TARNWICK_AWS_CE_URL", server_.url().toString().toUtf8())
        , organizations_("TARNWICK_AWS_ORGANIZATIONS_URL", server_.url().toString().toUtf8())
        , sts_("TARNWICK_AWS_STS_URL", server_.url().toString().toUtf8())
        , preferences_(home_.file(QStringLiteral("prefs.json")))
        , clock_(march15)
        , transport_(&session_) {
        server_.route("POST", QStringLiteral("/"), [this](const RecordedRequest &request) { return answer(request); });
    }

    // A static-keys profile of ~/.aws/credentials whose key id is "AKIA" + the name in capitals.
    void addProfileAccount(const QString &name, FakeAccount account) {
        credentialsText_ +=
            QStringLiteral("[%1]\naws_access_key_id = AKIA%2\naws_secret_access_key = s\n").arg(name, name.toUpper());
        home_.write(QStringLiteral(".aws/credentials"), credentialsText_.toUtf8());
        accounts_[("AKIA" + name.toUpper()).toUtf8()] = std::move(account);
    }

    AWSCostService &service() {
        if (!service_) {
            AWSCostService::Inputs inputs;
            inputs.defaults = &preferences_;
            inputs.home = home_.path();
            inputs.secrets = &secrets_;
            inputs.runner = providerUsesCLI_ ? static_cast<AWSProcessRunning *>(&cliRunner_) : &runner_;
            inputs.locateCLI = [this] { return givePath(cliPath_); };
            inputs.signInTimeout = signInTimeout_;
            inputs.pauseStep = 5ms;
            inputs.watcher = &watcher_;
            inputs.openPage = [this](const QUrl &address) { opened_.append(address); };
            inputs.transport = transport_.transport();
            inputs.cacheFile = home_.file(QStringLiteral("aws-costs.json"));
            inputs.alertDefaults = &preferences_;
            inputs.notifier = &notifier_;
            inputs.clock = &clock_;
            service_ = std::make_unique<AWSCostService>(std::move(inputs));
        }
        return *service_;
    }

    // Waits until no reading runs and no refresh is pending.
    void settle() {
        const bool settled = QTest::qWaitFor(
            [this] { return !service().monitor().isRefreshing() && !service().isRefreshPending(); }, 10000);
        EXPECT_TRUE(settled) << "the readings did not settle";
        QCoreApplication::processEvents();
    }

    void waitForReading() {
        auto done = qCoro(&service().monitor(), &CostMonitor::snapshotChanged, 5s);
        runTask(std::move(done));
        settle();
    }

    // Installs the fake `aws` and hands its path out as the located CLI.
    void installFakeCLI() { cliPath_ = home_.write(QStringLiteral("bin/aws"), fakeAWSScript, 0755); }
    void touch(const QString &name) const { home_.write(QStringLiteral("bin/") + name, ""); }
    // The lines a file of the fake `aws` holds.
    QStringList cliLines(const QString &name) const {
        const QString relative = QStringLiteral("bin/") + name;
        if (!home_.exists(relative)) {
            return {};
        }
        return QString::fromUtf8(home_.read(relative)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    int stsRequests(const QByteArray &keyId = {}) const {
        int count = 0;
        for (const RecordedRequest &request : server_.requests()) {
            if (request.header("X-Amz-Target").isEmpty() && (keyId.isEmpty() || keyIdOf(request) == keyId)) {
                ++count;
            }
        }
        return count;
    }

    void store(const QByteArray &connectionsJSON) {
        preferences_.setValue(AWSCostService::connectionsKey, connectionsJSON);
    }

    int costRequests(const QByteArray &keyId = {}) const {
        int count = 0;
        for (const RecordedRequest &request : server_.requests()) {
            if (request.header("X-Amz-Target").contains("GetCostAndUsage") &&
                (keyId.isEmpty() || keyIdOf(request) == keyId)) {
                ++count;
            }
        }
        return count;
    }

    FakeResponse answer(const RecordedRequest &request) {
        const auto found = accounts_.find(keyIdOf(request));
        if (found == accounts_.end()) {
            return FakeResponse::json(403, R"({"__type":"UnrecognizedClientException","message":"who"})");
        }
        const FakeAccount &account = found->second;
        const QByteArray target = request.header("X-Amz-Target");
        if (target.isEmpty()) { // STS
            if (account.onIdentity) {
                account.onIdentity();
            }
            return delayed(account.stsDelay,
                           FakeResponse::json(
                               200, QByteArray::fromStdString(nlohmann::json{
                                        {"GetCallerIdentityResponse",
                                         {{"GetCallerIdentityResult",
                                           {{"Account", account.account.toStdString()},
                                            {"Arn", ("arn:aws:iam::" + account.account + ":user/u").toStdString()}}}}}}
                                                                  .dump())));
        }
        if (target.contains("DescribeOrganization")) {
            if (account.organizationRefused) {
                return FakeResponse::json(400, R"({"__type":"AccessDeniedException","message":"no"})");
            }
            if (!account.management) {
                return FakeResponse::json(400, R"({"__type":"AWSOrganizationsNotInUseException","message":"none"})");
            }
            return FakeResponse::json(
                200,
                QByteArray::fromStdString(
                    nlohmann::json{{"Organization", {{"MasterAccountId", account.management->toStdString()}}}}.dump()));
        }
        if (target.contains("ListAccounts")) {
            return FakeResponse::json(200, R"({"Accounts":[]})");
        }
        if (account.costFailure) {
            return FakeResponse::json(400, R"({"__type":")" + *account.costFailure + R"(","message":"no"})");
        }
        const nlohmann::json group = {
            {"Keys", {account.account.toStdString()}},
            {"Metrics",
             {{"UnblendedCost", {{"Amount", QString::number(account.spend).toStdString()}, {"Unit", "USD"}}}}}};
        const nlohmann::json reply = {{"ResultsByTime",
                                       {{{"TimePeriod", {{"Start", "2026-03-01"}, {"End", "2026-04-01"}}},
                                         {"Estimated", true},
                                         {"Groups", {group}}}}}};
        return delayed(account.costDelay, FakeResponse::json(200, QByteArray::fromStdString(reply.dump())));
    }

    static FakeResponse delayed(std::chrono::milliseconds delay, FakeResponse response) {
        response.delay = delay;
        return response;
    }

    QByteArray stored(const QString &key) const { return preferences_.dataValue(key).value_or(QByteArray()); }

    TempHome home_;
    FakeHttpServer server_;
    ScopedEnvironment ce_;
    ScopedEnvironment organizations_;
    ScopedEnvironment sts_;
    platform::Preferences preferences_;
    WatchedClock clock_;
    QNetworkAccessManager session_;
    AWSTransport transport_;
    Secrets secrets_;
    NoRunner runner_;
    AWSProcessRunner cliRunner_;
    bool providerUsesCLI_ = false; // the credentials of SSO profiles come from the fake `aws`
    std::optional<QString> cliPath_;
    double signInTimeout_ = AWSCostService::defaultSignInTimeout;
    FakeWatcher watcher_;
    QList<QUrl> opened_; // the sign-in pages the service opened, in order
    QuietNotifier notifier_;
    QString credentialsText_;
    std::map<QByteArray, FakeAccount> accounts_;
    std::unique_ptr<AWSCostService> service_;
};

using AWSCostServiceTest = AWSCostServiceBench<FakeSecrets>;

inline const AWSConnection billing = AWSConnection::profile(QStringLiteral("billing"));
inline const AWSConnection keys = AWSConnection::accessKeys();

} // namespace tarnwick::test
