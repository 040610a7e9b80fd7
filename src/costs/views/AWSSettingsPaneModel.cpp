/*
 * Turns the state of AWSCostService and its CostMonitor into the maps and texts a settings page
 * binds to, and passes the page's actions back to them. Static functions hold the rules for
 * wording, preference and cooldown and take their input as arguments; the members feed them from
 * the service and pack the results into QVariant maps. Changes in the service come back as
 * changed(), after which the getters are read again. Slow work runs in coroutines that hold
 * guarded pointers, since page or service may be destroyed during a wait. appeared() loads the
 * profile list the rows depend on.
 */
#include "costs/views/AWSSettingsPaneModel.h"

#include "costs/views/AWSCostsViewModel.h"

#include "costs/actions/ActionsMonitor.h"
#include "costs/aws/CostAlerts.h"
#include "costs/aws/CostMonitor.h"
#include "service/FireAndForget.h"
#include "ui/kit/PopoverFormat.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

using Check = AWSCostService::LoginCheck;

QCoro::Task<void> timerSleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

// Used when no confirm hook is given, so a removal that nobody can be asked about counts as
// refused.
QCoro::Task<bool> answerNo(ConfirmationPrompt::Request) {
    co_return false;
}

// QGuiApplication::clipboard() needs a GUI application, so under a plain QCoreApplication, or with
// no application at all, this does nothing.
void copyToClipboard(const QString &text) {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }
}

// The words for kind and the map keys are what the reader of the map goes by, so renaming one here
// means renaming it there as well.
QVariantMap statusMap(const AWSSettingsPaneModel::Status &status) {
    QString kind;
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (status.kind) {
    case AWSSettingsPaneModel::Status::Kind::none:
        kind = QStringLiteral("none");
        break;
    case AWSSettingsPaneModel::Status::Kind::text:
        kind = QStringLiteral("text");
        break;
    case AWSSettingsPaneModel::Status::Kind::loader:
        kind = QStringLiteral("loader");
        break;
    }
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("text"), status.text},
            {QStringLiteral("colour"), status.colour},
            {QStringLiteral("tooltip"), status.tooltip},
            {QStringLiteral("selectable"), status.selectable}};
}

QString buttonId(AWSSettingsPaneModel::Button::Action action) {
    switch (action) {
    case AWSSettingsPaneModel::Button::Action::add:
        return QStringLiteral("add");
    case AWSSettingsPaneModel::Button::Action::installCLI:
        return QStringLiteral("installCLI");
    case AWSSettingsPaneModel::Button::Action::copySignInCommand:
        return QStringLiteral("copySignInCommand");
    // Leaves the switch for the return below it, which gives the function a value on every path.
    case AWSSettingsPaneModel::Button::Action::checkAgain:
        break;
    }
    return QStringLiteral("checkAgain");
}

} // namespace

namespace {

// The service's own profile work, asked through a guard: a call can come from a task that resumed after the
// service went.
QCoro::Task<void> refreshAccountNames(QPointer<AWSCostService> service, bool force) {
    // The pointer is a by-value parameter and so lives in the coroutine's own frame. It is tested
    // before the call, and this function touches nothing of the service after the wait.
    if (!service) {
        co_return;
    }
    QCoro::Task<void> refreshing = service->refreshProfileAccountNames(force);
    co_await std::move(refreshing);
}

QCoro::Task<void> checkProfile(QPointer<AWSCostService> service, QString name, bool keepResult) {
    if (!service) {
        co_return;
    }
    QCoro::Task<void> checking = service->checkProfile(std::move(name), keepResult);
    co_await std::move(checking);
}

} // namespace

// Fills the gaps in the environment. After this copyText, confirm, now and sleep are set and are
// called without a test, while openURL, openNotifications and the three profile hooks can stay
// empty and are tested before they are called. The profile hooks get their defaults only when
// there is a service to ask.
AWSSettingsPaneModel::AWSSettingsPaneModel(AWSCostService *service, ActionsMonitor *actions,
                                           Environment environment, QObject *parent)
    : QObject(parent)
    , service_(service)
    , actions_(actions)
    , environment_(std::move(environment)) {
    if (!environment_.copyText) {
        environment_.copyText = copyToClipboard;
    }
    if (!environment_.confirm) {
        environment_.confirm = answerNo;
    }
    if (!environment_.now) {
        environment_.now = [] { return QDateTime::currentDateTimeUtc(); };
    }
    if (!environment_.sleep) {
        environment_.sleep = timerSleep;
    }
    if (service && !environment_.profiles.list) {
        // A copy of this hook can outlive the service, so it holds a QPointer and answers with an
        // empty list once the service is gone.
        environment_.profiles.list = [service = QPointer<AWSCostService>(service)] {
            return service ? service->profiles() : std::vector<Profile>();
        };
    }
    if (service && !environment_.profiles.refreshAccountNames) {
        // A plain lambda that calls a coroutine function: the task keeps its own copy of the
        // pointer in its frame and does not depend on the closure staying alive.
        environment_.profiles.refreshAccountNames = [service = QPointer<AWSCostService>(service)](bool force) {
            return refreshAccountNames(service, force);
        };
    }
    if (service && !environment_.profiles.check) {
        environment_.profiles.check = [service = QPointer<AWSCostService>(service)](QString name, bool keepResult) {
            return checkProfile(service, std::move(name), keepResult);
        };
    }
    // The signals of the service and of its monitor lead to the one changed(), so a page has a
    // single thing to listen to. Qt drops these connections when either end is destroyed.
    if (service_) {
        connect(service_, &AWSCostService::changed, this, &AWSSettingsPaneModel::changed);
        connect(service_, &AWSCostService::connectionsChanged, this, &AWSSettingsPaneModel::changed);
        connect(service_, &AWSCostService::showsTotalInMenuBarChanged, this, &AWSSettingsPaneModel::changed);
        CostMonitor *monitor = &service_->monitor();
        connect(monitor, &CostMonitor::snapshotChanged, this, &AWSSettingsPaneModel::changed);
        connect(monitor, &CostMonitor::isRefreshingChanged, this, &AWSSettingsPaneModel::changed);
        connect(monitor, &CostMonitor::errorChanged, this, &AWSSettingsPaneModel::changed);
        connect(monitor, &CostMonitor::alertLimitsChanged, this, &AWSSettingsPaneModel::changed);
    }
}

AWSSettingsPaneModel::~AWSSettingsPaneModel() = default;

// ---- Rules ------------------------------------------------------------------------------------------------------

std::pair<QString, QString> AWSSettingsPaneModel::kindChip(const AWSProfiles::ProfileKind &kind) {
    const QString viaCLI = QStringLiteral("Signs in through the aws CLI");
    switch (kind.kind()) {
    case AWSProfiles::ProfileKind::Kind::sso:
        return {QStringLiteral("SSO"), viaCLI};
    case AWSProfiles::ProfileKind::Kind::needsMFA:
        return {QStringLiteral("MFA"), viaCLI};
    case AWSProfiles::ProfileKind::Kind::process:
        return {QStringLiteral("Process"), viaCLI};
    case AWSProfiles::ProfileKind::Kind::assumeRole:
        return {QStringLiteral("Role"), viaCLI};
    // An empty profile gets the same chip as one with static keys. The chip tells only the kind;
    // whether the login works is left to statusOf().
    case AWSProfiles::ProfileKind::Kind::staticKeys:
    case AWSProfiles::ProfileKind::Kind::empty:
        break;
    }
    return {QStringLiteral("Access keys"), QStringLiteral("Keys from ~/.aws/credentials")};
}

// Words a failed login check for a row's status. The kinds other and notEnabled share one text
// here, because the question at this point is whether the login works; problemLabel() tells them
// apart.
QString AWSSettingsPaneModel::failureText(const CostError &error) {
    switch (error.kind()) {
    case CostError::Kind::needsSignIn:
        return QStringLiteral("Sign in needed");
    case CostError::Kind::other:
    case CostError::Kind::notEnabled:
        return QStringLiteral("Couldn't sign in");
    case CostError::Kind::notConnected:
        return QStringLiteral("No login in this profile");
    case CostError::Kind::cliMissing:
        return QStringLiteral("Needs the aws CLI");
    case CostError::Kind::accessDenied:
        return QStringLiteral("Access denied");
    case CostError::Kind::credentialsInvalid:
        return QStringLiteral("Keys not accepted");
    case CostError::Kind::network:
        break;
    }
    return QStringLiteral("Couldn't reach AWS");
}

// Words a problem met while fetching costs with a login that is already connected. Three kinds get
// a text about reading costs and the rest fall back to failureText(), so notEnabled reads "Cost
// Explorer is off" here and "Couldn't sign in" there.
QString AWSSettingsPaneModel::problemLabel(const CostError &error) {
    switch (error.kind()) {
    case CostError::Kind::other:
        return QStringLiteral("Costs couldn't be read");
    case CostError::Kind::notEnabled:
        return QStringLiteral("Cost Explorer is off");
    case CostError::Kind::accessDenied:
        return QStringLiteral("Not allowed to read costs");
    default:
        return failureText(error);
    }
}

// The account id ends each form of the line. An unknown scope makes no claim about what the login
// sees and only names the account.
QString AWSSettingsPaneModel::identityLine(const AWSIdentity &identity) {
    switch (identity.scope) {
    case AWSIdentity::Scope::allAccounts:
        return QStringLiteral("Sees all accounts · ") + identity.account;
    case AWSIdentity::Scope::oneAccount:
        return QStringLiteral("One account only · ") + identity.account;
    case AWSIdentity::Scope::unknown:
        break;
    }
    return QStringLiteral("Signed in · account ") + identity.account;
}

QString AWSSettingsPaneModel::signInCommand(const QString &rowProfile, const CostError &error) {
    // The error may name a profile other than the row's own, and then the sign-in is meant for
    // that one. For a row called work, an error that names base gives the command for base; an
    // error that names none gives the command for work.
    const QString name = error.profile().value_or(rowProfile);
    // An empty name is passed on as nullopt, so the command is asked for without a profile and not
    // with a blank one.
    if (name.isEmpty()) {
        return CostErrorCopy::signInCommand(std::nullopt);
    }
    return CostErrorCopy::signInCommand(name);
}

// Decides whether a row's add button is drawn prominent. With nothing connected, a login that sees
// all accounts, or whose scope is unknown, is preferred at once, and a one-account login only
// while no ready check has found one that sees them all. Once something is connected, only a login
// that sees all accounts qualifies, and only while no known identity already does.
bool AWSSettingsPaneModel::isPreferredLogin(const AWSIdentity &identity, bool connectionsEmpty,
                                            const QMap<QString, Check> &checks,
                                            const QHash<AWSConnection, AWSIdentity> &identities) {
    const auto seesAll = [](const std::optional<AWSIdentity> &seen) {
        return seen && seen->scope == AWSIdentity::Scope::allAccounts;
    };
    if (connectionsEmpty) {
        if (identity.scope != AWSIdentity::Scope::oneAccount) {
            return true;
        }
        // Example: dev sees one account, main sees all, and both checks are ready. Then main is
        // preferred and dev is not; had the check of main failed, dev would be preferred.
        return std::none_of(checks.begin(), checks.end(), [&](const Check &check) {
            return check.kind == Check::Kind::ready && seesAll(check.identity);
        });
    }
    if (identity.scope != AWSIdentity::Scope::allAccounts) {
        return false;
    }
    return std::none_of(identities.begin(), identities.end(),
                        [](const AWSIdentity &known) { return known.scope == AWSIdentity::Scope::allAccounts; });
}

// Names the connected profiles that the given list lacks, in the order of the logins. Pasted keys
// are passed over because they have no profile that could go missing. Logins work, old and the
// pasted keys against a list holding only work give old. Against an empty list every connected
// profile counts as stale, so the list has to be loaded first.
QStringList AWSSettingsPaneModel::staleProfileNames(const std::vector<AWSConnection> &connections,
                                                    const std::vector<Profile> &profiles) {
    QStringList names;
    for (const AWSConnection &login : connections) {
        if (login.kind() != AWSConnection::Kind::profile) {
            continue;
        }
        const bool listed = std::any_of(profiles.begin(), profiles.end(),
                                        [&](const Profile &profile) { return profile.name == login.name(); });
        if (!listed) {
            names.append(login.name());
        }
    }
    return names;
}

// Tells whether the last fetch lies within refreshCooldown. Without a snapshot there is nothing to
// wait for. The comparison is strict, so once exactly the cooldown has passed a refresh is allowed
// again; a fetch time ahead of now gives a negative gap and counts as recent.
bool AWSSettingsPaneModel::refreshedRecently(const std::optional<CostSnapshot> &snapshot, const QDateTime &now) {
    if (!snapshot) {
        return false;
    }
    // msecsTo() returns milliseconds, so the cooldown is converted to the same unit before the two
    // are compared.
    return snapshot->fetchedAt.msecsTo(now) < std::chrono::milliseconds(refreshCooldown).count();
}

// Works out the figures block from plain values, with no service involved. The dot and the error
// follow the error alone and the status text follows the snapshot, so a warning can stand beside
// figures from an earlier fetch.
AWSSettingsPaneModel::Figures AWSSettingsPaneModel::figuresFor(const std::optional<CostSnapshot> &snapshot,
                                                               bool refreshing, const std::optional<CostError> &error,
                                                               const QDateTime &now) {
    Figures figures;
    figures.dotColour = error ? QStringLiteral("warn") : QStringLiteral("good");
    if (!snapshot) {
        figures.status = refreshing ? QStringLiteral("Fetching the first figures") : QStringLiteral("No figures yet");
    } else {
        figures.status = AWSCostsViewModel::updatedText(snapshot->fetchedAt, now);
    }
    const bool recent = refreshedRecently(snapshot, now);
    figures.refreshing = refreshing;
    figures.refreshEnabled = !refreshing && !recent;
    // Merely refreshing keeps the button fully drawn; only the cooldown dims it.
    figures.refreshOpacity = recent ? 0.5 : 1.0;
    // The text spells out five minutes, so it has to be kept in step with refreshCooldown.
    figures.refreshHelp = recent ? QStringLiteral("Refreshed in the last five minutes")
                                 : QStringLiteral("Fetch the latest figures ($0.01 on your AWS bill)");
    if (error) {
        figures.error = CostErrorCopy::info(*error);
    }
    return figures;
}

// Falls back to the first four characters of the account id, so 123456789012 becomes "Account
// 1234…". A shorter id is used whole, because left() stops at the end of the string.
QString AWSSettingsPaneModel::displayName(const AccountCost &account) {
    if (account.name) {
        return *account.name;
    }
    return QStringLiteral("Account ") + account.accountId.left(4) + QStringLiteral("…");
}

// Builds one alert row. Its key is the account's id(), the same key under which currentAlertRows()
// looks up limits, and the one to hand to openEditor() and setAlertLimit().
AWSSettingsPaneModel::AlertRow AWSSettingsPaneModel::alertRowFor(const AccountCost &account,
                                                                 std::optional<double> limit,
                                                                 const std::optional<QString> &currency) {
    AlertRow row;
    row.key = account.id();
    row.displayName = displayName(account);
    row.detail = account.accountId + QStringLiteral(" · ") + formatMoney(account.thisMonth, currency, 2) +
                 QStringLiteral(" so far");
    row.limit = limit;
    if (limit) {
        // Only an amount strictly above the limit is over: with a limit of 50, spending 50.00
        // stays ink and 50.01 turns danger.
        const bool over = account.thisMonth > *limit;
        row.limitText = formatMoney(*limit, currency, 2);
        row.limitColour = over ? QStringLiteral("danger") : QStringLiteral("ink");
        row.limitHelp = over ? QStringLiteral("Over its alert amount this month") : QStringLiteral("Alert amount per month");
        row.pillTitle = QStringLiteral("Change");
        row.pillAccessibleName = QStringLiteral("Change the alert for ") + row.displayName;
    } else {
        // limitHelp is not set on this branch, as without a limit there is nothing to explain.
        row.limitText = QStringLiteral("No alert");
        row.limitColour = QStringLiteral("tertiaryText");
        row.pillTitle = QStringLiteral("Set");
        row.pillAccessibleName = QStringLiteral("Set an alert for ") + row.displayName;
    }
    return row;
}

// The same policy as compactPolicy(), laid out over several lines. Each function writes out the
// actions itself, so a permission added to one has to be added to the other, and the
// leastAccessIntro text speaks of two.
QString AWSSettingsPaneModel::prettyPolicy() {
    return QStringLiteral("{\n"
                          "  \"Version\": \"2012-10-17\",\n"
                          "  \"Statement\": [{\n"
                          "    \"Effect\": \"Allow\",\n"
                          "    \"Action\": [\"ce:GetCostAndUsage\", \"organizations:ListAccounts\"],\n"
                          "    \"Resource\": \"*\"\n"
                          "  }]\n"
                          "}");
}

// This is the form copyPolicy() hands out. The string is joined from two literals with nothing
// between them, so a break may be moved only if the joined text stays valid JSON.
QString AWSSettingsPaneModel::compactPolicy() {
    return QStringLiteral("{\"Version\":\"2012-10-17\",\"Statement\":[{\"Effect\":\"Allow\",\"Action\":"
                          "[\"ce:GetCostAndUsage\",\"organizations:ListAccounts\"],\"Resource\":\"*\"}]}");
}

// ---- The page's state -------------------------------------------------------------------------------------------

QDateTime AWSSettingsPaneModel::now() const {
    return environment_.now();
}

// Any login counts, including the pasted keys and profiles that are no longer listed.
// loginsTitle() and saveTitle() choose their wording by it.
bool AWSSettingsPaneModel::connected() const {
    return service_ && !service_->connections().empty();
}

QString AWSSettingsPaneModel::loginsTitle() const {
    return connected() ? QStringLiteral("Logins") : QStringLiteral("Connect");
}

// Gives a copy of the check on record, so a caller's result neither changes nor dangles when the
// service updates its map. nullopt means there is no check for that name, or no service.
std::optional<Check> AWSSettingsPaneModel::checkOf(const QString &name) const {
    if (!service_) {
        return std::nullopt;
    }
    const auto found = service_->checks().constFind(name);
    if (found == service_->checks().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

bool AWSSettingsPaneModel::isConnected(const QString &profile) const {
    if (!service_) {
        return false;
    }
    const std::vector<AWSConnection> &logins = service_->connections();
    return std::find(logins.begin(), logins.end(), AWSConnection::profile(profile)) != logins.end();
}

// Picks the one status a row shows. For a connected profile, being covered by another login comes
// first and a problem from fetching costs second; otherwise the check decides. A profile that is
// not connected skips the first two steps, and with no check on record its status stays as
// constructed.
AWSSettingsPaneModel::Status AWSSettingsPaneModel::statusOf(const Profile &profile) const {
    Status status;
    if (!service_) {
        return status;
    }
    const AWSConnection login = AWSConnection::profile(profile.name);
    const std::optional<Check> check = checkOf(profile.name);
    const bool connectedProfile = isConnected(profile.name);
    if (connectedProfile) {
        // Returned ahead of any problem or check: another login already brings in these accounts,
        // so the useful news about this row is that it can go.
        if (const std::optional<AWSConnection> cover = service_->coveringLogin(login)) {
            status.kind = Status::Kind::text;
            status.text = QStringLiteral("Covered by ") + (cover->kind() == AWSConnection::Kind::accessKeys
                                                               ? QStringLiteral("the pasted access keys")
                                                               : cover->name());
            status.colour = QStringLiteral("tertiaryText");
            status.tooltip = QStringLiteral("Removing this login saves a request and changes nothing in the list");
            return status;
        }
        const auto problem = service_->fetchProblems().constFind(login);
        // A failed check outranks a stored fetch problem and is left to the switch below, where it
        // gets the wording for login failures. While the check is ready, still running or absent,
        // the fetch problem is shown.
        if (problem != service_->fetchProblems().constEnd() && !(check && check->kind == Check::Kind::failed)) {
            status.kind = Status::Kind::text;
            status.text = problemLabel(*problem);
            status.colour = QStringLiteral("warn");
            status.tooltip = CostErrorCopy::info(*problem).detail;
            return status;
        }
    }
    if (!check) {
        return status;
    }
    switch (check->kind) {
    case Check::Kind::checking:
        status.kind = Status::Kind::loader;
        status.text = QStringLiteral("Checking");
        break;
    case Check::Kind::ready:
        // Without an identity there is nothing to name, so the status stays as constructed. The
        // failed case below treats a missing error the same way.
        if (check->identity) {
            status.kind = Status::Kind::text;
            status.text = identityLine(*check->identity);
            status.colour = check->identity->scope == AWSIdentity::Scope::oneAccount ? QStringLiteral("tertiaryText")
                                                                                     : QStringLiteral("secondaryText");
            status.tooltip = check->identity->arn;
            // This is the one status that sets selectable, so the account id in its text can be
            // marked and copied.
            status.selectable = true;
        }
        break;
    case Check::Kind::failed:
        if (check->error) {
            status.kind = Status::Kind::text;
            status.text = failureText(*check->error);
            status.colour = QStringLiteral("warn");
            status.tooltip = CostErrorCopy::info(*check->error).detail;
        }
        break;
    }
    return status;
}

// Derives a row's buttons from the check on record and from whether the profile is connected. No
// check, a running check and a failure without an error give no buttons. A ready check gives the
// add button only while the login is not yet connected and its identity is known.
std::vector<AWSSettingsPaneModel::Button> AWSSettingsPaneModel::buttonsOf(const Profile &profile) const {
    std::vector<Button> buttons;
    const std::optional<Check> check = checkOf(profile.name);
    if (!service_ || !check) {
        return buttons;
    }
    if (check->kind == Check::Kind::ready) {
        if (!isConnected(profile.name) && check->identity) {
            const bool none = service_->connections().empty();
            buttons.push_back({Button::Action::add, none ? QStringLiteral("Connect") : QStringLiteral("Add"),
                               isPreferredLogin(*check->identity, none, service_->checks(), service_->identities()),
                               QString()});
        }
    } else if (check->kind == Check::Kind::failed && check->error) {
        switch (check->error->kind()) {
        // A new check can't succeed before the CLI is installed, so this kind offers the guide and
        // no button to check again.
        case CostError::Kind::cliMissing:
            buttons.push_back({Button::Action::installCLI, QStringLiteral("Install the aws CLI"), false, QString()});
            break;
        case CostError::Kind::needsSignIn: {
            const QString command = signInCommand(profile.name, *check->error);
            // The title reads Copied while the last copied command equals this row's. Two rows
            // that need the same sign-in therefore both show it, and copying a different command
            // turns both back.
            buttons.push_back({Button::Action::copySignInCommand,
                               copiedCommand_ == command ? QStringLiteral("Copied")
                                                         : QStringLiteral("Copy sign-in command"),
                               false, QStringLiteral("Run ") + command + QStringLiteral(" in a terminal, then check again")});
            buttons.push_back({Button::Action::checkAgain, QStringLiteral("Check again"), false, QString()});
            break;
        }
        default:
            buttons.push_back({Button::Action::checkAgain, QStringLiteral("Check again"), false, QString()});
            break;
        }
    }
    return buttons;
}

// Joins two sources. Names and kinds come from profiles_, which appeared() loads, while
// connection, status and buttons are worked out from the service on each call, so the rows follow
// its changes without the list being read again.
QVariantList AWSSettingsPaneModel::profileRows() const {
    QVariantList rows;
    for (const Profile &profile : profiles_) {
        const auto [chip, chipTooltip] = kindChip(profile.kind);
        QVariantList buttons;
        for (const Button &button : buttonsOf(profile)) {
            buttons.append(QVariantMap{{QStringLiteral("action"), buttonId(button.action)},
                                       {QStringLiteral("title"), button.title},
                                       {QStringLiteral("prominent"), button.prominent},
                                       {QStringLiteral("tooltip"), button.tooltip}});
        }
        rows.append(QVariantMap{{QStringLiteral("name"), profile.name},
                                {QStringLiteral("chip"), chip},
                                {QStringLiteral("chipTooltip"), chipTooltip},
                                {QStringLiteral("connected"), isConnected(profile.name)},
                                {QStringLiteral("status"), statusMap(statusOf(profile))},
                                {QStringLiteral("buttons"), buttons},
                                {QStringLiteral("removeName"), QStringLiteral("Remove ") + profile.name}});
    }
    return rows;
}

QStringList AWSSettingsPaneModel::staleNames() const {
    return service_ ? staleProfileNames(service_->connections(), profiles_) : QStringList();
}

QVariantList AWSSettingsPaneModel::staleRows() const {
    QVariantList rows;
    for (const QString &name : staleNames()) {
        rows.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("removeName"), QStringLiteral("Remove ") + name}});
    }
    return rows;
}

bool AWSSettingsPaneModel::keysConnected() const {
    if (!service_) {
        return false;
    }
    const std::vector<AWSConnection> &logins = service_->connections();
    return std::find(logins.begin(), logins.end(), AWSConnection::accessKeys()) != logins.end();
}

// Describes the pasted keys. A fetch problem takes the detail line before the account does, and
// with neither on record the line stays empty. Whether the form is open affects only the toggle's
// title.
QVariantMap AWSSettingsPaneModel::keysRow() const {
    const bool keys = keysConnected();
    QString detail;
    QString tooltip;
    bool problem = false;
    if (keys) {
        // keysConnected() is true only when there is a service, so service_ needs no further test
        // in this block.
        const AWSConnection login = AWSConnection::accessKeys();
        const auto found = service_->fetchProblems().constFind(login);
        if (found != service_->fetchProblems().constEnd()) {
            detail = problemLabel(*found);
            tooltip = CostErrorCopy::info(*found).detail;
            problem = true;
        } else if (const auto identity = service_->identities().constFind(login);
                   identity != service_->identities().constEnd()) {
            detail = QStringLiteral("Account ") + identity->account;
        }
    }
    return {{QStringLiteral("title"), keys ? QStringLiteral("Access keys") : QStringLiteral("Paste access keys")},
            {QStringLiteral("connected"), keys},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("detailIsProblem"), problem},
            {QStringLiteral("detailTooltip"), tooltip},
            {QStringLiteral("note"), QStringLiteral("Saved in your keyring, not in ~/.aws")},
            {QStringLiteral("toggleTitle"), addingKeys_ ? QStringLiteral("Cancel") : QStringLiteral("Add keys")}};
}

// Acts only on a real change, so a text field bound in both directions does not set off an endless
// round of signals. formComplete() reads both texts, which is why changed() goes out along with
// keyFieldsChanged(), here and in setSecret().
void AWSSettingsPaneModel::setKeyId(const QString &text) {
    if (keyId_ != text) {
        keyId_ = text;
        emit keyFieldsChanged();
        emit changed();
    }
}

void AWSSettingsPaneModel::setSecret(const QString &text) {
    if (secret_ != text) {
        secret_ = text;
        emit keyFieldsChanged();
        emit changed();
    }
}

// Emits only keyFieldsChanged(). toggleKeysForm() and runSaveKeys() send changed() themselves once
// the rest of their state is set, so a new caller has to do the same.
void AWSSettingsPaneModel::clearKeyFields() {
    keyId_.clear();
    secret_.clear();
    emit keyFieldsChanged();
}

// Asks the service's own trimming, so the form has no second rule for what counts as filled in.
bool AWSSettingsPaneModel::formComplete() const {
    return AWSCostService::trimmedKeys(keyId_, secret_).has_value();
}

QString AWSSettingsPaneModel::saveTitle() const {
    return connected() ? QStringLiteral("Add") : QStringLiteral("Connect");
}

// Gathers the live input for figuresFor(). Without a service the same rules run on empty input and
// give "No figures yet" with a good dot.
AWSSettingsPaneModel::Figures AWSSettingsPaneModel::currentFigures() const {
    if (!service_) {
        return figuresFor(std::nullopt, false, std::nullopt, now());
    }
    const CostMonitor &monitor = service_->monitor();
    return figuresFor(monitor.snapshot(), monitor.isRefreshing(), monitor.error(), now());
}

QVariantMap AWSSettingsPaneModel::figures() const {
    const Figures figures = currentFigures();
    QVariantMap map{{QStringLiteral("dotColour"), figures.dotColour},
                    {QStringLiteral("status"), figures.status},
                    {QStringLiteral("refreshing"), figures.refreshing},
                    {QStringLiteral("refreshEnabled"), figures.refreshEnabled},
                    {QStringLiteral("refreshOpacity"), figures.refreshOpacity},
                    {QStringLiteral("refreshHelp"), figures.refreshHelp},
                    {QStringLiteral("hasError"), figures.error.has_value()}};
    // The four error keys are present only with an error, so a reader tests hasError first.
    // hasErrorCommand keeps a missing command apart from an empty one, since both arrive as an
    // empty string.
    if (figures.error) {
        map.insert(QStringLiteral("errorTitle"), figures.error->title);
        map.insert(QStringLiteral("errorDetail"), figures.error->detail);
        map.insert(QStringLiteral("errorCommand"), figures.error->command.value_or(QString()));
        map.insert(QStringLiteral("hasErrorCommand"), figures.error->command.has_value());
    }
    return map;
}

bool AWSSettingsPaneModel::showsTotalInMenuBar() const {
    return service_ && service_->showsTotalInMenuBar();
}

// Emits nothing itself: the service's showsTotalInMenuBarChanged signal, connected in the
// constructor, is what tells the page to read the value again.
void AWSSettingsPaneModel::setShowsTotalInMenuBar(bool shows) {
    if (service_) {
        service_->setShowsTotalInMenuBar(shows);
    }
}

// Joins the monitor's accounts with its alert limits by account id. The currency comes from the
// snapshot and stays nullopt without one, and an account that has no entry among the limits gets a
// row with no limit.
std::vector<AWSSettingsPaneModel::AlertRow> AWSSettingsPaneModel::currentAlertRows() const {
    std::vector<AlertRow> rows;
    if (!service_) {
        return rows;
    }
    const CostMonitor &monitor = service_->monitor();
    const std::optional<CostSnapshot> &snapshot = monitor.snapshot();
    std::optional<QString> currency;
    if (snapshot) {
        currency = snapshot->currency;
    }
    // The moment comes from the monitor's clock and not from this object's own now(), so replacing
    // environment_.now does not move these accounts.
    for (const AccountCost &account : CostSnapshot::accounts(snapshot, monitor.now(), monitor.localNames())) {
        std::optional<double> limit;
        const auto found = monitor.alertLimits().constFind(account.id());
        if (found != monitor.alertLimits().constEnd()) {
            limit = *found;
        }
        rows.push_back(alertRowFor(account, limit, currency));
    }
    return rows;
}

QVariantList AWSSettingsPaneModel::alertRows() const {
    QVariantList list;
    for (const AlertRow &row : currentAlertRows()) {
        // Without a limit the row carries an invalid QVariant, which QML reads as undefined.
        // setAlertLimit() takes an invalid amount as no limit, so the value can go back the way it
        // came.
        list.append(QVariantMap{{QStringLiteral("key"), row.key},
                                {QStringLiteral("displayName"), row.displayName},
                                {QStringLiteral("detail"), row.detail},
                                {QStringLiteral("hasLimit"), row.limit.has_value()},
                                {QStringLiteral("limit"), row.limit ? QVariant(*row.limit) : QVariant()},
                                {QStringLiteral("limitText"), row.limitText},
                                {QStringLiteral("limitColour"), row.limitColour},
                                {QStringLiteral("limitHelp"), row.limitHelp},
                                {QStringLiteral("pillTitle"), row.pillTitle},
                                {QStringLiteral("pillAccessibleName"), row.pillAccessibleName}});
    }
    return list;
}

QObject *AWSSettingsPaneModel::actionsObject() const {
    return actions_.data();
}

QString AWSSettingsPaneModel::copyPolicyTitle() const {
    return copiedPolicy_ ? QStringLiteral("Copied") : QStringLiteral("Copy policy");
}

// The page's fixed wording, looked up by key. Some entries lean on others: leastAccessIntro counts
// the permissions that the policy functions list, and alertsFooter breaks off because the
// notifications entry finishes its sentence.
QVariantMap AWSSettingsPaneModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("AWS")},
        {QStringLiteral("introTitle"), QStringLiteral("Your AWS bill, next to your Claude usage")},
        {QStringLiteral("introDetail"),
         QStringLiteral("This month's spend per account, read from AWS Cost Explorer. Keys and figures stay on this "
                        "computer. AWS bills $0.01 a refresh: once a day, and when you open the AWS page, at most "
                        "hourly.")},
        {QStringLiteral("noProfiles"), QStringLiteral("No AWS profiles found in ~/.aws on this computer.")},
        {QStringLiteral("loginsNote"),
         QStringLiteral("Checking a login is free. Connect one that sees all accounts, or add several and their "
                        "accounts are shown together and totalled. Each connected login costs $0.01 a refresh.")},
        {QStringLiteral("connected"), QStringLiteral("Connected")},
        {QStringLiteral("remove"), QStringLiteral("Remove")},
        {QStringLiteral("removeKeysName"), QStringLiteral("Remove access keys")},
        {QStringLiteral("staleNote"), QStringLiteral("No longer in ~/.aws")},
        {QStringLiteral("keyIdPrompt"), QStringLiteral("Access key ID")},
        {QStringLiteral("secretPrompt"), QStringLiteral("Secret access key")},
        {QStringLiteral("checking"), QStringLiteral("Checking")},
        {QStringLiteral("refreshNow"), QStringLiteral("Refresh now")},
        {QStringLiteral("refreshing"), QStringLiteral("Refreshing")},
        {QStringLiteral("menuBarSection"), QStringLiteral("Tray")},
        {QStringLiteral("menuBarTitle"), QStringLiteral("Show this month's total in the tray")},
        {QStringLiteral("menuBarDetail"), QStringLiteral("Adds it after your usage, like · $413.")},
        {QStringLiteral("alertsSection"), QStringLiteral("Alerts")},
        {QStringLiteral("alertsExplanation"),
         QStringLiteral("Get a desktop notification the first time an account passes its amount in a month.")},
        {QStringLiteral("alertsEmpty"), QStringLiteral("Accounts show here after the first refresh.")},
        {QStringLiteral("alertsFooter"), QStringLiteral("Cost alerts can be switched off in")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications")},
        {QStringLiteral("actionsSection"), QStringLiteral("GitHub Actions")},
        {QStringLiteral("leastAccessSection"), QStringLiteral("Least access")},
        {QStringLiteral("leastAccessIntro"),
         QStringLiteral("Use an IAM user or role made only for this, with read-only billing access. It needs just "
                        "these two permissions:")},
        {QStringLiteral("copyPolicyName"), QStringLiteral("Copy the IAM policy")},
        {QStringLiteral("openBilling"), QStringLiteral("Open AWS Billing")},
        {QStringLiteral("removeAlert"), QStringLiteral("Remove alert")},
        {QStringLiteral("save"), QStringLiteral("Save")},
    };
}

// ---- Actions ----------------------------------------------------------------------------------------------------

void AWSSettingsPaneModel::appeared() {
    // The list is read and announced before the checks start, so the rows show at once and their
    // statuses follow as results arrive. Each call reads the list afresh and so picks up profiles
    // added since the last one.
    profiles_ = environment_.profiles.list ? environment_.profiles.list() : std::vector<Profile>();
    emit changed();
    fireAndForget(start());
}

QCoro::Task<void> AWSSettingsPaneModel::start() {
    // The hooks are copied first: the page may go while the checks run, and then nothing of it is touched.
    const auto refresh = environment_.profiles.refreshAccountNames;
    const QPointer<AWSCostService> service = service_;
    const QPointer<AWSSettingsPaneModel> self(this);
    if (refresh) {
        QCoro::Task<void> refreshing = refresh(false);
        co_await std::move(refreshing);
    }
    // Either end may have gone during the wait. When the page has closed, the identity checks are
    // not started, even if the service is still there.
    if (!self || !service) {
        co_return;
    }
    QCoro::Task<void> checking = service->checkMissingIdentities();
    co_await std::move(checking);
}

// add() and remove() change only the service and emit nothing here; the rows follow through the
// service signals that the constructor forwards.
void AWSSettingsPaneModel::add(const QString &profile) {
    if (service_) {
        service_->add(AWSConnection::profile(profile));
    }
}

void AWSSettingsPaneModel::remove(const QString &profile) {
    if (service_) {
        service_->remove(AWSConnection::profile(profile));
    }
}

// Goes through the hook and not through service_, so a supplied hook works without a service. The
// task is detached, and its outcome is not returned here but read later through checkOf().
void AWSSettingsPaneModel::recheck(const QString &profile) {
    if (environment_.profiles.check) {
        fireAndForget(environment_.profiles.check(profile, false));
    }
}

void AWSSettingsPaneModel::copySignInCommand(const QString &profile) {
    const std::optional<Check> check = checkOf(profile);
    // Tested again because the check may have changed since the button was drawn; a row that no
    // longer needs a sign-in hands out no command.
    if (!check || check->kind != Check::Kind::failed || !check->error ||
        check->error->kind() != CostError::Kind::needsSignIn) {
        return;
    }
    // Built by the same function as in buttonsOf(), so the comparison with copiedCommand_ there
    // finds the two equal.
    const QString command = signInCommand(profile, *check->error);
    environment_.copyText(command);
    copiedCommand_ = command;
    emit changed();
}

void AWSSettingsPaneModel::openInstallGuide() {
    if (environment_.openURL) {
        environment_.openURL(AWSLinks::cliInstallGuide());
    }
}

// Closing the form discards both texts, so it opens empty the next time. An error from an earlier
// save goes whichever way the form is switched.
void AWSSettingsPaneModel::toggleKeysForm() {
    addingKeys_ = !addingKeys_;
    keysError_.reset();
    if (!addingKeys_) {
        clearKeyFields();
    }
    emit changed();
}

void AWSSettingsPaneModel::saveKeys() {
    if (!service_ || !saveEnabled()) {
        return;
    }
    // This save goes on with the texts of now, whatever is typed or cleared meanwhile.
    const QString id = keyId_;
    const QString secret = secret_;
    // Set before the task starts: a QCoro task runs at once up to its first wait, and one that
    // finished without waiting would otherwise clear the flag before it was set and leave it
    // stuck.
    checkingKeys_ = true;
    keysError_.reset();
    emit changed();
    fireAndForget(runSaveKeys(id, secret));
}

// Checks the keys first and stores them only when the check is not refused. The outcome is kept in
// locals, and members are written only after self has been tested. A save closes and empties the
// form; a refusal or a failed save keeps it open with the texts and an error; a service that goes
// during the check leaves it open with no error.
QCoro::Task<void> AWSSettingsPaneModel::runSaveKeys(QString id, QString secret) {
    const QPointer<AWSSettingsPaneModel> self(this);
    const QPointer<AWSCostService> service = service_;
    std::optional<QString> error;
    bool saved = false;
    if (service) {
        AWSCostService::Draft draft;
        draft.kind = AWSCostService::Draft::Kind::accessKeys;
        draft.id = id;
        draft.secret = secret;
        QCoro::Task<AWSCostService::IdentityResult> checking = service->check(std::move(draft));
        const AWSCostService::IdentityResult result = co_await std::move(checking);
        if (const CostError *refused = std::get_if<CostError>(&result)) {
            const CostErrorCopy::Info info = CostErrorCopy::info(*refused);
            error = info.title + QStringLiteral(". ") + info.detail;
        } else if (service) {
            // The service is tested a second time before this point, because it may have gone
            // while the check was awaited.
            try {
                QCoro::Task<void> saving = service->saveAccessKeys(id, secret);
                co_await std::move(saving);
                // Reached only when the save has finished without throwing, so a failed save can't
                // close the form and lose what was typed.
                saved = true;
            } catch (const AWSKeysError &) {
                // Blank keys have a text of their own in the service; whatever else is thrown is
                // reported as a keyring failure by the handler below.
                error = AWSCostService::blankKeysText;
            } catch (...) {
                error = QStringLiteral("Couldn't save the keys in your keyring.");
            }
        }
    }
    // The pasted texts leave this frame before anything else happens.
    id.fill(QLatin1Char(' '));
    secret.fill(QLatin1Char(' '));
    if (!self) {
        co_return;
    }
    if (saved) {
        clearKeyFields();
        addingKeys_ = false;
    }
    // After a successful save the error is nullopt, which clears the old message. The flag falls
    // in the same update whatever the outcome, so the form can be used again.
    keysError_ = error;
    checkingKeys_ = false;
    emit changed();
}

void AWSSettingsPaneModel::confirmRemoveAccessKeys() {
    fireAndForget(runRemoveAccessKeys());
}

// Touches no member once the question has been asked. The answer may come after the page has
// closed, and the removal then still goes ahead as long as the service exists.
QCoro::Task<void> AWSSettingsPaneModel::runRemoveAccessKeys() {
    const QPointer<AWSCostService> service = service_;
    // Copied into this frame because a lambda that is itself a coroutine reads its captures from
    // the function object for as long as it runs, and the page's own copy may be gone by then.
    const auto confirm = environment_.confirm;
    ConfirmationPrompt::Request request;
    request.message = QStringLiteral("Remove the access keys?");
    request.informativeText = QStringLiteral("This deletes the keys saved on this computer, and their accounts leave "
                                             "the list. Your alert amounts are kept.");
    request.confirmTitle = QStringLiteral("Remove");
    request.cancelTitle = QStringLiteral("Cancel");
    QCoro::Task<bool> asking = confirm(std::move(request));
    const bool remove = co_await std::move(asking);
    if (remove && service) {
        service->remove(AWSConnection::accessKeys());
    }
}

void AWSSettingsPaneModel::refreshNow() {
    if (!service_) {
        return;
    }
    // Passes the same refreshCooldown that dims the button, so the page and the monitor go by one
    // value.
    fireAndForget(service_->monitor().refresh(refreshCooldown));
}

// One optional key stands for the open editor, so opening a second row's editor closes the first.
void AWSSettingsPaneModel::openEditor(const QString &key) {
    editingAlert_ = key;
    emit changed();
}

void AWSSettingsPaneModel::closeEditor() {
    // Silent when no editor is open, so closing twice causes no needless update.
    if (editingAlert_) {
        editingAlert_.reset();
        emit changed();
    }
}

// Hands the amount to the monitor and closes the editor. An invalid or null amount goes on as
// nullopt, which is also how the rows express that there is no alert; the number 50 or the text
// 50.5 becomes a limit.
void AWSSettingsPaneModel::setAlertLimit(const QString &key, const QVariant &amount) {
    std::optional<double> limit;
    if (amount.isValid() && !amount.isNull()) {
        bool ok = false;
        const double value = amount.toDouble(&ok);
        if (ok) {
            limit = value;
        }
    }
    if (service_) {
        service_->monitor().setAlertLimit(limit, key);
    }
    editingAlert_.reset();
    emit changed();
}

// Empty until there is a snapshot, since the currency is known only from fetched figures.
QString AWSSettingsPaneModel::currency() const {
    if (!service_ || !service_->monitor().snapshot()) {
        return {};
    }
    return service_->monitor().snapshot()->currency;
}

void AWSSettingsPaneModel::openNotifications() {
    if (environment_.openNotifications) {
        environment_.openNotifications();
    }
}

void AWSSettingsPaneModel::copyPolicy() {
    environment_.copyText(compactPolicy());
    copiedPolicy_ = true;
    emit changed();
    // The title has already changed to Copied by now; the detached task waits by itself and turns
    // it back, so this call does not block the page.
    fireAndForget(resetCopiedPolicy());
}

QCoro::Task<void> AWSSettingsPaneModel::resetCopiedPolicy() {
    const QPointer<AWSSettingsPaneModel> self(this);
    const auto sleep = environment_.sleep;
    QCoro::Task<void> waiting = sleep(copiedPolicyTime);
    co_await std::move(waiting);
    // The page may have closed during the wait, so from here on members are reached only through
    // self.
    if (self) {
        self->copiedPolicy_ = false;
        emit self->changed();
    }
}

void AWSSettingsPaneModel::openBilling() {
    // This hook gets no default in the constructor, so without one the call does nothing.
    // openInstallGuide() and openNotifications() behave the same way.
    if (environment_.openURL) {
        environment_.openURL(AWSLinks::billingConsole());
    }
}

} // namespace tarnwick

#include "moc_AWSSettingsPaneModel.cpp"
