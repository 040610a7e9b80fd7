// The GitHub CLI's replies as the Actions fetch reads them (links tarnwick_fuzz_core). The input is the replies
// to the fetch's requests in the order it makes them, separated by "\x1e"; a request past the last is answered
// with nothing. Properties: the fetch ends, and with no failure but an ActionsError; no request path holds
// anything a reply put there but a login of GitHub's own characters (the paths are not escaped); at most ten
// organizations are read, each with a bounded number of requests; and the snapshot is in spend order, and its
// file form reads back as the same snapshot.
#include "FuzzSupport.h"

#include "costs/actions/ActionsFetcher.h"
#include "costs/actions/GitHubCLI.h"

#include <QRegularExpression>

#include <QCoroTask>

using namespace tarnwick;

namespace {

class Replies : public GitHubReading {
public:
    explicit Replies(QList<QByteArray> replies)
        : replies_(std::move(replies)) {}

    QCoro::Task<QByteArray> get(QString path) override {
        paths << path;
        co_return replies_.isEmpty() ? QByteArray() : replies_.takeFirst();
    }

    QStringList paths;

private:
    QList<QByteArray> replies_;
};

// The paths the fetch makes: fixed text and the logins, which isUsableLogin() keeps to letters, digits and "-".
bool isPlainPath(const QString &path) {
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9/_-]*(\\?[A-Za-z0-9_=&-]*)?$"));
    return plain.match(path).hasMatch();
}

// The fetch's outcome; the failure is caught inside, since QCoro's waitFor() never returns from a task that
// throws.
QCoro::Task<std::optional<ActionsSnapshot>> attempt(ActionsFetcher &fetcher, QDateTime now) {
    try {
        co_return co_await fetcher.fetch(now);
    } catch (const ActionsError &) {
    }
    co_return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::home();
    Replies replies(fuzz::bytes(data, size).split('\x1e'));
    ActionsFetcher fetcher(replies);
    const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    const std::optional<ActionsSnapshot> snapshot = QCoro::waitFor(attempt(fetcher, now));
    for (const QString &path : replies.paths) {
        fuzz::check(isPlainPath(path), "a request path holds more than a login from a reply");
    }
    // The list, then per organization two usage reports, the budget, the plan and the pages of public
    // repositories.
    fuzz::check(replies.paths.size() <=
                    1 + ActionsFetcher::maximumOrganizations * (4 + ActionsFetcher::maximumRepoPages),
                "the fetch asked for more than it may");
    if (!snapshot) {
        return 0;
    }
    fuzz::check(snapshot->orgs.size() <= std::size_t(ActionsFetcher::maximumOrganizations), "too many organizations");
    fuzz::check(std::is_sorted(snapshot->orgs.begin(), snapshot->orgs.end(), &ActionsFetcher::orgOrder),
                "the organizations are not in spend order");
    for (const ActionsOrgUsage &org : snapshot->orgs) {
        fuzz::check(ActionsFetcher::isUsableLogin(org.org), "an organization's login is not one of GitHub's");
    }
    const std::optional<ActionsSnapshot> back = ActionsSnapshot::decode(snapshot->encode());
    fuzz::check(back.has_value(), "the snapshot's file form does not read back");
    fuzz::check(back->encode() == snapshot->encode(), "the snapshot's file form reads back as another snapshot");
    return 0;
}
