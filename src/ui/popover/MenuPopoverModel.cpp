#include "ui/popover/MenuPopoverModel.h"

#include "app/StatusItemTitle.h"
#include "costs/CostsRow.h"
#include "costs/aws/CostMonitor.h"
#include "crew/team/CrewRow.h"
#include "dashboard/DashboardRow.h"
#include "dashboard/InboxRow.h"
#include "inbox/DirectMessageAlert.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "quota/PlanDisplayName.h"
#include "saver-app/ScreensaverInstaller.h"
#include "service/PreferenceKeys.h"
#include "ui/kit/PopoverFormat.h"

#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <exception>
#include <limits>

// The inbox card the popover shows comes from its own module.
Q_IMPORT_QML_PLUGIN(Tarnwick_InboxPlugin)

namespace tarnwick {

namespace {

const QString kScreensaverInviteDismissedKey = PreferenceKeys::screensaverInviteDismissed.key();
const QString kTeamTabEnabledKey = PreferenceKeys::teamTabEnabled.key();

using PopoverAction = StatusBarController::PopoverAction;
using Kind = PopoverAction::Kind;

PopoverAction plainAction(Kind kind) {
    // Only called with kinds that carry no payload.
    return *PopoverAction::plain(kind);
}

} // namespace

// ---- Plain rules --------------------------------------------------------------------------------------------------

std::optional<AnthropicQuotaState> MenuPopoverModel::claudeQuota(const QuotaState &quota) {
    if (!quota.anthropicState || quota.anthropicState->source != AnthropicQuotaState::Source::oauthAPI) {
        return std::nullopt;
    }
    if (!quota.anthropicState->fiveHourPct && !quota.anthropicState->sevenDayPct) {
        return std::nullopt;
    }
    return quota.anthropicState;
}

std::optional<SevenDayBurn> MenuPopoverModel::burn(const std::optional<SevenDayBurn> &burn) {
    if (burn && burn->totalTokens > 0) {
        return burn;
    }
    return std::nullopt;
}

bool MenuPopoverModel::isOffline(const QuotaState &quota) {
    return quota.isOffline && !quota.offlineReason.isEmpty();
}

bool MenuPopoverModel::hasUsageData(const QuotaState &quota, bool hasSources) {
    return !quota.planTier.isEmpty() || hasSources;
}

std::optional<MenuPopoverModel::ConnectionNote> MenuPopoverModel::connectionNote(const NoteInputs &inputs) {
    if (isOffline(inputs.quota)) {
        return ConnectionNote{inputs.quota.offlineReason, QStringLiteral("Try again"), plainAction(Kind::refresh),
                              true};
    }
    if (!hasUsageData(inputs.quota, inputs.hasSources) && !inputs.awaitingFirstPoll) {
        return ConnectionNote{QStringLiteral("Connect Claude Code or Codex to see your usage here."),
                              QStringLiteral("Set up"),
                              PopoverAction::open(PopoverAction::settingsPlace(SettingsTab::tools)), false};
    }
    if (inputs.claudeSigningIn) {
        return ConnectionNote{QStringLiteral("Waiting for browser\u2026"), std::nullopt,
                              PopoverAction::feature(QStringLiteral("claudeSignIn")), false};
    }
    switch (inputs.claudeSignIn.kind()) {
    case ClaudeSignInState::Kind::endingSoon: {
        const QDateTime endsAt = inputs.claudeSignIn.endsAt().value_or(inputs.now);
        return ConnectionNote{QStringLiteral("Claude Code sign-in ends in ") + formatAgo(endsAt, inputs.now) +
                                  QStringLiteral("."),
                              QStringLiteral("Sign in"), PopoverAction::feature(QStringLiteral("claudeSignIn")), false};
    }
    case ClaudeSignInState::Kind::ended:
        if (claudeQuota(inputs.quota)) {
            return ConnectionNote{QStringLiteral("Claude Code signed out."), QStringLiteral("Sign in"),
                                  PopoverAction::feature(QStringLiteral("claudeSignIn")), true};
        }
        return ConnectionNote{QStringLiteral("Claude Code signed out. Limits paused."), QStringLiteral("Sign in"),
                              PopoverAction::feature(QStringLiteral("claudeSignIn")), true};
    case ClaudeSignInState::Kind::ok:
    case ClaudeSignInState::Kind::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<QString> MenuPopoverModel::headerTag(const QuotaState &quota) {
    if (isOffline(quota)) {
        return QStringLiteral("OFFLINE");
    }
    std::optional<QString> name;
    if (quota.anthropicState) {
        name = planDisplayName(quota.anthropicState->subscriptionType, quota.anthropicState->rateLimitTier);
    }
    if (!name) {
        if (quota.planTier.isEmpty()) {
            return std::nullopt;
        }
        name = quota.planDisplayName();
    }
    static const QRegularExpression multiplier(QStringLiteral("(\\d)X\\b"));
    QString tag = name->toUpper();
    tag.replace(multiplier, QStringLiteral("\\1\u00D7"));
    return tag;
}

std::optional<QString> MenuPopoverModel::lastReadText(const QuotaState &quota, bool hasSources,
                                                      const ClaudeSignInState &claudeSignIn, const QDateTime &now) {
    if (isOffline(quota) || !hasUsageData(quota, hasSources)) {
        return std::nullopt;
    }
    if (claudeSignIn.kind() == ClaudeSignInState::Kind::ended) {
        return std::nullopt;
    }
    if (!quota.lastUpdated.isValid() || !now.isValid()) {
        return std::nullopt;
    }
    // Whole seconds, cut toward zero: 59.9 s is still "Just now".
    const qint64 age = quota.lastUpdated.msecsTo(now) / 1000;
    if (age < 60) {
        return QStringLiteral("Just now");
    }
    if (age < 3600) {
        return QString::number(age / 60) + QStringLiteral(" min ago");
    }
    return QString::number(age / 3600) + QStringLiteral(" h ago");
}

std::vector<PopoverPage> MenuPopoverModel::pages(const PageInputs &inputs) {
    std::vector<PopoverPage> result{PopoverPage::claude};
    if (inputs.teamEnabled && inputs.hasTeamMonitor) {
        result.push_back(PopoverPage::team);
    }
    if (isAWSUsable(inputs) || isActionsUsable(inputs)) {
        result.push_back(PopoverPage::aws);
    }
    return result;
}

bool MenuPopoverModel::isTeamPage(const PageInputs &inputs, const QString &page) {
    return inputs.teamEnabled && inputs.hasTeamMonitor && page == popoverPageRawValue(PopoverPage::team);
}

bool MenuPopoverModel::isAWSPage(const PageInputs &inputs, const QString &page) {
    return (isAWSUsable(inputs) || isActionsUsable(inputs)) && page == popoverPageRawValue(PopoverPage::aws);
}

PopoverAction MenuPopoverModel::refreshAction(bool awsPage, bool teamPage) {
    if (awsPage) {
        return PopoverAction::feature(QStringLiteral("refreshCosts"));
    }
    if (teamPage) {
        return PopoverAction::feature(QStringLiteral("refreshTeam"));
    }
    return plainAction(Kind::refresh);
}

MenuPopoverModel::PageContent MenuPopoverModel::pageContent(const PageInputs &inputs, const QString &page) {
    const bool onAws = page == popoverPageRawValue(PopoverPage::aws);
    if (onAws && isAWSUsable(inputs)) {
        return PageContent::awsCosts;
    }
    if (onAws && isActionsUsable(inputs)) {
        return PageContent::actionsUsage;
    }
    if (isTeamPage(inputs, page)) {
        return PageContent::team;
    }
    return PageContent::code;
}

QString MenuPopoverModel::pageContentName(PageContent content) {
    switch (content) {
    case PageContent::awsCosts:
        return QStringLiteral("awsCosts");
    case PageContent::actionsUsage:
        return QStringLiteral("actionsUsage");
    case PageContent::team:
        return QStringLiteral("team");
    case PageContent::code:
        return QStringLiteral("code");
    }
    return QStringLiteral("code");
}

std::vector<MenuPopoverModel::Tab> MenuPopoverModel::tabs(const std::vector<PopoverPage> &pages, const QString &page,
                                                          bool teamAttention, bool infraNeedsSignIn) {
    // A stored name that is no page reads as the Code page; a known page that is not offered selects none.
    const QString shown = popoverPageFromRawValue(page) ? page : popoverPageRawValue(PopoverPage::claude);
    std::vector<Tab> result;
    int position = 0;
    for (PopoverPage each : pages) {
        ++position;
        Tab tab{each, popoverPageTitle(each), popoverPageRawValue(each) == shown, false, {}, {}};
        const bool alert =
            (each == PopoverPage::team && teamAttention) || (each == PopoverPage::aws && infraNeedsSignIn);
        tab.dot = alert && !tab.selected;
        tab.help = tab.title + QStringLiteral(" (Ctrl+") + QString::number(position) + QStringLiteral(")");
        tab.accessibleName = tab.title + (tab.dot ? QStringLiteral(" page, needs a look") : QStringLiteral(" page"));
        result.push_back(std::move(tab));
    }
    return result;
}

bool MenuPopoverModel::showsBannerRow(const std::optional<QString> &bannerText, ClientPolicyLevel level,
                                      bool showsUnreadRows) {
    return bannerText.has_value() && (level == ClientPolicyLevel::soft || showsUnreadRows);
}

QString MenuPopoverModel::bannerActionTitle(ClientPolicyLevel level) {
    return level == ClientPolicyLevel::soft ? QStringLiteral("Update") : QStringLiteral("View");
}

bool MenuPopoverModel::showsMessagesRow(qint64 messagesUnread, bool showsUnreadRows) {
    return messagesUnread > 0 && showsUnreadRows;
}

qint64 MenuPopoverModel::inboxTotal(qint64 notificationsUnread, qint64 messagesUnread, qint64 itemCount) {
    // The counts come from the service: their sum must not wrap.
    qint64 sum = 0;
    if (__builtin_add_overflow(std::max<qint64>(0, notificationsUnread), std::max<qint64>(0, messagesUnread), &sum)) {
        sum = std::numeric_limits<qint64>::max();
    }
    return std::max(sum, itemCount);
}

std::vector<TownInvite> MenuPopoverModel::keptInvites(const std::vector<TownInvite> &invites, const QDateTime &now) {
    std::vector<TownInvite> kept;
    for (const TownInvite &invite : invites) {
        if (invite.isOpen(now)) {
            kept.push_back(invite);
        }
    }
    return kept;
}

bool MenuPopoverModel::showsScreensaverInvite(bool dismissed, bool justInstalled, bool installed, bool carried) {
    return !dismissed && !justInstalled && !installed && carried;
}

// ---- The object ---------------------------------------------------------------------------------------------------

MenuPopoverModel::MenuPopoverModel(QObject *parent)
    : QObject(parent)
    , clock_(&platform::Clock::system())
    , screensaver_(ScreensaverEnvironment::installer())
    , usageCard_(new LauncherUsageCardModel(this))
    , inboxCard_(new InboxCardModel(this))
    , leaderboardRow_(new LauncherLeaderboardModel(this))
    , launcherRows_(new LauncherServiceRows(this)) {
    leaderboardRow_->onOpen = [this] {
        if (controller_) {
            controller_->handle(PopoverAction::open(ShellPlace::leaderboard()));
        }
    };
    ticker_.setInterval(tickMilliseconds);
    connect(&ticker_, &QTimer::timeout, this, &MenuPopoverModel::tick);
    now_ = clock_->now();
    recompute();
}

MenuPopoverModel::~MenuPopoverModel() = default;

void MenuPopoverModel::setControllerObject(QObject *controller) {
    setController(qobject_cast<StatusBarController *>(controller));
}

void MenuPopoverModel::setController(StatusBarController *controller) {
    if (controller_ == controller) {
        return;
    }
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
        disconnect(&controller_->preferences(), nullptr, this, nullptr);
    }
    for (const QMetaObject::Connection &connection : std::as_const(rowConnections_)) {
        disconnect(connection);
    }
    rowConnections_.clear();
    controller_ = controller;
    ticker_.stop();
    if (controller_) {
        const auto again = [this] { recompute(); };
        StatusBarController *c = controller_;
        for (auto signal :
             {&StatusBarController::quotaStateChanged, &StatusBarController::sourceStatusesChanged,
              &StatusBarController::clientPolicyChanged, &StatusBarController::sevenDayBurnChanged,
              &StatusBarController::awaitingFirstPollChanged, &StatusBarController::townInvitesChanged,
              &StatusBarController::claudeSignInChanged, &StatusBarController::claudeSigningInChanged,
              &StatusBarController::messagesUnreadChanged, &StatusBarController::bannerTextChanged,
              &StatusBarController::showsCountBannerChanged, &StatusBarController::backendNotificationsUnreadChanged}) {
            connect(c, signal, this, again);
        }
        connect(c, &StatusBarController::popoverPageChanged, this, &MenuPopoverModel::pageMayHaveChanged);
        connect(c, &StatusBarController::rowsChanged, this, &MenuPopoverModel::takeRows);
        // What the rows published goes with the controller.
        connect(c, &QObject::destroyed, this, &MenuPopoverModel::takeRows);
        connect(c, &StatusBarController::popoverOpenChanged, this, &MenuPopoverModel::popoverOpenChanged);
        connect(&c->preferences(), &platform::Preferences::valueChanged, this, [this](const QString &key) {
            if (key == kScreensaverInviteDismissedKey || key == kTeamTabEnabledKey) {
                recompute();
            }
        });
        lastPage_ = c->popoverPage();
        if (c->popoverOpen()) {
            ticker_.start();
        }
    }
    leaderboardRow_->setOpen(controller_ && controller_->popoverOpen());
    now_ = clock_->now();
    takeRows();
    emit controllerChanged();
}

void MenuPopoverModel::takeRows() {
    for (const QMetaObject::Connection &connection : std::as_const(rowConnections_)) {
        disconnect(connection);
    }
    rowConnections_.clear();
    const auto again = [this] { recompute(); };
    if (CostsRow *costs = costsRow()) {
        for (auto signal : {&CostsRow::awsConnectedChanged, &CostsRow::actionsEnabledChanged,
                            &CostsRow::actionsMonitorChanged, &CostsRow::awsNoteChanged}) {
            rowConnections_ << connect(costs, signal, this, again);
        }
    }
    if (CrewRow *crew = crewRow()) {
        rowConnections_ << connect(crew, &CrewRow::attentionChanged, this, again);
        rowConnections_ << connect(crew, &CrewRow::teamPageChanged, this, again);
    }
    if (InboxRow *inbox = inboxRow()) {
        rowConnections_ << connect(inbox, &InboxRow::itemsChanged, this, again);
    }
    DashboardRow *boards = controller_ ? controller_->row<DashboardRow>() : nullptr;
    if (boards != nullptr) {
        rowConnections_ << connect(boards, &DashboardRow::serviceChanged, this,
                                   [this, boards] { leaderboardRow_->setService(boards->service()); });
    }
    leaderboardRow_->setService(boards != nullptr ? boards->service() : nullptr);
    launcherRows_->setController(controller_);
    recompute();
}

CostsRow *MenuPopoverModel::costsRow() const {
    return controller_ ? controller_->row<CostsRow>() : nullptr;
}

CrewRow *MenuPopoverModel::crewRow() const {
    return controller_ ? controller_->row<CrewRow>() : nullptr;
}

InboxRow *MenuPopoverModel::inboxRow() const {
    return controller_ ? controller_->row<InboxRow>() : nullptr;
}

void MenuPopoverModel::setClock(platform::Clock *clock) {
    clock_ = clock != nullptr ? clock : &platform::Clock::system();
    now_ = clock_->now();
    recompute();
}

void MenuPopoverModel::setScreensaverEnvironment(ScreensaverEnvironment environment) {
    screensaver_ = std::move(environment);
    recompute();
}

void MenuPopoverModel::tick() {
    const QDateTime before = now_;
    now_ = clock_->now();
    // Today's jobs turn over at midnight without any service publishing.
    launcherRows_->recompute();
    recompute();
    if (now_ != before) {
        emit nowChanged();
    }
}

void MenuPopoverModel::popoverOpenChanged() {
    leaderboardRow_->setOpen(controller_ && controller_->popoverOpen());
    if (controller_ && controller_->popoverOpen()) {
        // The clock starts with the opening, as a fresh look at the popover should.
        ticker_.start();
        tick();
    } else {
        ticker_.stop();
    }
}

void MenuPopoverModel::pageMayHaveChanged() {
    if (!controller_) {
        return;
    }
    const QString page = controller_->popoverPage();
    const bool changedPage = page != lastPage_;
    lastPage_ = page;
    if (changedPage && controller_->popoverOpen()) {
        pageChanged(page);
    }
    recompute();
}

void MenuPopoverModel::pageChanged(const QString &page) {
    const PageInputs inputs = pageInputs();
    if (page == popoverPageRawValue(PopoverPage::aws)) {
        const QPointer<CostsRow> costs(costsRow());
        if (isAWSUsable(inputs)) {
            costs->refreshCosts(3600);
            if (costs->onAWSPageOpened) {
                costs->onAWSPageOpened();
            }
        }
        // The hooks may have dropped the row's monitors meanwhile: ask again.
        if (controller_ && costs && isActionsUsable(pageInputs())) {
            costs->refreshActions(900);
        }
    } else if (page == popoverPageRawValue(PopoverPage::team)) {
        CrewRow *crew = crewRow();
        if (inputs.teamEnabled && crew != nullptr && crew->refreshTeam) {
            crew->refreshTeam(60);
        }
    }
}

MenuPopoverModel::PageInputs MenuPopoverModel::pageInputs() const {
    PageInputs inputs;
    if (!controller_) {
        return inputs;
    }
    if (const CrewRow *crew = crewRow()) {
        inputs.teamEnabled = crew->teamTabEnabled();
        inputs.hasTeamMonitor = crew->hasTeamMonitor();
    } else {
        inputs.teamEnabled = false;
    }
    if (const CostsRow *costs = costsRow()) {
        inputs.awsConnected = costs->awsConnected();
        inputs.hasCostMonitor = costs->hasCostMonitor();
        inputs.actionsEnabled = costs->actionsEnabled();
        inputs.hasActionsMonitor = costs->hasActionsMonitor();
    }
    return inputs;
}

bool MenuPopoverModel::screensaverInviteDismissed() const {
    if (!controller_) {
        return false;
    }
    return controller_->preferences().boolValue(kScreensaverInviteDismissedKey).value_or(false);
}

void MenuPopoverModel::recompute() {
    State next;
    if (controller_) {
        StatusBarController &c = *controller_;
        const QuotaState &quota = c.quotaState();
        const bool hasSources = !c.sourceStatuses().empty();
        const PageInputs inputs = pageInputs();

        next.pages = pages(inputs);
        next.page = c.popoverPage();
        next.isTeamPage = isTeamPage(inputs, next.page);
        next.isAWSPage = isAWSPage(inputs, next.page);
        next.refreshAction = refreshAction(next.isAWSPage, next.isTeamPage);
        next.content = pageContent(inputs, next.page);
        // The leaderboard row is made anew when the Code page comes back after another page.
        const bool onCode = next.content == PageContent::code;
        if (onCode && !onCodePage_) {
            leaderboardRow_->startOver();
        }
        onCodePage_ = onCode;
        const CrewRow *crew = crewRow();
        const CostsRow *costs = costsRow();
        const InboxRow *inbox = inboxRow();
        const bool teamAttention = crew != nullptr && crew->crewHasAttention && crew->crewHasAttention();
        next.awsNote = costs != nullptr ? costs->awsNote() : std::nullopt;
        const bool infraNeedsSignIn = next.awsNote.has_value() && next.awsNote->action == AWSPageNote::Action::signIn;
        next.tabs = tabs(next.pages, next.page, teamAttention, infraNeedsSignIn);
        next.costMonitor = costs != nullptr ? costs->costMonitor.data() : nullptr;
        next.actionsMonitor = costs != nullptr && costs->actionsEnabled() ? costs->actionsMonitor() : nullptr;
        next.teamPage = crew != nullptr ? crew->teamPage() : nullptr;

        next.isOffline = isOffline(quota);
        next.hasUsageData = hasUsageData(quota, hasSources);
        next.headerTag = headerTag(quota);
        next.lastReadText = lastReadText(quota, hasSources, c.claudeSignIn(), now_);
        next.note = connectionNote(
            NoteInputs{quota, hasSources, c.awaitingFirstPoll(), c.claudeSigningIn(), c.claudeSignIn(), now_});

        const bool inboxHasItems = inbox != nullptr && inbox->inboxHasItems && inbox->inboxHasItems();
        next.showsInboxCard = inboxHasItems;
        const qint64 itemCount = inbox != nullptr && inbox->inboxItemCount ? inbox->inboxItemCount() : 0;
        next.inboxTotal = inboxTotal(c.backendNotificationsUnread(), c.messagesUnread(), itemCount);
        inboxCard_->setInputs(inbox != nullptr && inbox->inboxItems ? inbox->inboxItems() : std::vector<InboxItem>{},
                              next.inboxTotal, now_);
        next.invites = keptInvites(c.townInvites(), now_);

        const std::optional<AnthropicQuotaState> claude = claudeQuota(quota);
        const std::optional<SevenDayBurn> week = burn(c.sevenDayBurn());
        next.showsUsageCard = claude.has_value() || week.has_value();
        next.showsWaitingCard = !next.showsUsageCard && c.awaitingFirstPoll();
        usageCard_->setInputs(claude, week, now_, &StatusItemTitle::resetText);

        const bool carried = screensaver_.isCarried && screensaver_.isCarried();
        const bool installed = screensaver_.isInstalled && screensaver_.isInstalled();
        next.screensaverInstallError = screensaverInstallError_;
        next.showsScreensaverInvite =
            showsScreensaverInvite(screensaverInviteDismissed(), screensaverJustInstalled_, installed, carried);

        const std::optional<QString> banner = c.bannerText();
        const bool unreadRows = c.showsCountBanner();
        next.showsBannerRow = showsBannerRow(banner, c.clientPolicy().level, unreadRows);
        next.bannerText = banner.value_or(QString());
        next.bannerActionTitle = bannerActionTitle(c.clientPolicy().level);
        next.showsMessagesRow = showsMessagesRow(c.messagesUnread(), unreadRows);
        next.messagesText = DirectMessageAlert::unreadText(c.messagesUnread());
    }
    if (next == state_) {
        return;
    }
    state_ = std::move(next);
    emit changed();
}

QStringList MenuPopoverModel::pageNames() const {
    QStringList names;
    for (PopoverPage page : state_.pages) {
        names.append(popoverPageRawValue(page));
    }
    return names;
}

QVariantList MenuPopoverModel::tabs() const {
    QVariantList list;
    for (const Tab &tab : state_.tabs) {
        list.append(QVariantMap{
            {QStringLiteral("page"), popoverPageRawValue(tab.page)},
            {QStringLiteral("title"), tab.title},
            {QStringLiteral("selected"), tab.selected},
            {QStringLiteral("dot"), tab.dot},
            {QStringLiteral("help"), tab.help},
            {QStringLiteral("accessibleName"), tab.accessibleName},
        });
    }
    return list;
}

QObject *MenuPopoverModel::costMonitorObject() const {
    const CostsRow *costs = costsRow();
    return costs != nullptr ? static_cast<QObject *>(costs->costMonitor.data()) : nullptr;
}

QObject *MenuPopoverModel::actionsMonitorObject() const {
    const CostsRow *costs = costsRow();
    return costs != nullptr && costs->actionsEnabled() ? costs->actionsMonitor() : nullptr;
}

QObject *MenuPopoverModel::teamPageObject() const {
    const CrewRow *crew = crewRow();
    return crew != nullptr ? crew->teamPage() : nullptr;
}

QVariant MenuPopoverModel::awsNoteValue() const {
    if (!state_.awsNote) {
        return {};
    }
    return QVariantMap{
        {QStringLiteral("text"), state_.awsNote->text},
        {QStringLiteral("action"), awsNoteActionName(state_.awsNote->action)},
    };
}

QString MenuPopoverModel::awsNoteActionName(AWSPageNote::Action action) {
    using Action = AWSPageNote::Action;
    switch (action) {
    case Action::openSettings:
        return QStringLiteral("openSettings");
    case Action::signIn:
        return QStringLiteral("signIn");
    case Action::waiting:
        return QStringLiteral("waiting");
    }
    return QStringLiteral("openSettings");
}

QVariantList MenuPopoverModel::pageShortcuts() const {
    QVariantList list;
    if (state_.pages.size() < 2) {
        return list;
    }
    int position = 0;
    for (PopoverPage page : state_.pages) {
        ++position;
        list.append(QVariantMap{
            {QStringLiteral("sequence"), QStringLiteral("Ctrl+") + QString::number(position)},
            {QStringLiteral("page"), popoverPageRawValue(page)},
        });
    }
    return list;
}

QVariantList MenuPopoverModel::invites() const {
    QVariantList list;
    for (const TownInvite &invite : state_.invites) {
        list.append(QVariantMap{
            {QStringLiteral("id"), invite.id},
            {QStringLiteral("inviteId"), invite.inviteId},
            {QStringLiteral("senderName"), invite.senderName()},
            {QStringLiteral("help"), invite.bannerBody()},
            {QStringLiteral("text"), inviteText(invite.senderName())},
            {QStringLiteral("joinTitle"), inviteJoinTitle()},
            {QStringLiteral("accessibleName"), inviteAccessibleName(invite.senderName())},
        });
    }
    return list;
}

QVariantList MenuPopoverModel::moreMenuItems() {
    QVariantList list;
    for (const StatusBarController::MenuItem &item : StatusBarController::moreMenuItems()) {
        list.append(QVariantMap{
            {QStringLiteral("title"), item.title},
            {QStringLiteral("action"), item.action ? PopoverAction::kindName(*item.action) : QString()},
        });
    }
    return list;
}

// ---- What the view does -------------------------------------------------------------------------------------------

bool MenuPopoverModel::send(const QString &kind, const QVariant &payload) {
    if (!controller_) {
        return false;
    }
    return controller_->handleAction(kind, payload);
}

void MenuPopoverModel::refresh() {
    if (controller_) {
        controller_->handle(state_.refreshAction);
    }
}

void MenuPopoverModel::choosePage(const QString &page) {
    if (!controller_ || !popoverPageFromRawValue(page)) {
        return;
    }
    controller_->setPopoverPage(page);
}

void MenuPopoverModel::activateNote() {
    if (controller_ && state_.note && state_.note->action) {
        controller_->handle(state_.note->perform);
    }
}

void MenuPopoverModel::joinInvite(const QString &inviteId) {
    if (!controller_ || inviteId.isEmpty()) {
        return;
    }
    controller_->handle(PopoverAction::joinTown(inviteId));
}

void MenuPopoverModel::installScreensaver() {
    std::optional<QString> error;
    if (!screensaver_.install) {
        error = QStringLiteral("This build of Tarnwick does not include the screensaver.");
    } else {
        // The install is someone else's code: whatever it throws becomes the card's error text.
        try {
            error = screensaver_.install();
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        } catch (...) {
            error = QStringLiteral("The screensaver could not be installed.");
        }
    }
    if (error) {
        screensaverInstallError_ = std::move(error);
        recompute();
        return;
    }
    // The old error text stays: the card that showed it is gone now.
    screensaverJustInstalled_ = true;
    recompute();
    if (screensaver_.openPicker) {
        // Not awaited: the picker opens on a later turn, after the card has gone.
        QTimer::singleShot(0, this, [picker = screensaver_.openPicker] {
            try {
                picker();
            } catch (...) {
                // Opening the picker is a courtesy; its failure changes nothing here.
            }
        });
    }
}

void MenuPopoverModel::dismissScreensaverInvite() {
    if (controller_) {
        controller_->preferences().setValue(kScreensaverInviteDismissedKey, true);
    }
    recompute();
}

void MenuPopoverModel::openThread(const QString &threadId) {
    if (!controller_) {
        return;
    }
    if (const std::optional<QUrl> url = DirectMessageAlert::threadURL(threadId)) {
        controller_->handle(PopoverAction::openURL(*url));
        return;
    }
    controller_->handle(plainAction(Kind::openMessages));
}

} // namespace tarnwick
