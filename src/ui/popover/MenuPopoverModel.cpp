#include "ui/popover/MenuPopoverModel.h"

#include "app/StatusItemTitle.h"
#include "inbox/DirectMessageAlert.h"
#include "platform/Clock.h"
#include "quota/PlanDisplayName.h"
#include "ui/kit/PopoverFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace tarnwick {

namespace {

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

std::vector<MenuPopoverModel::Page> MenuPopoverModel::pages(const std::vector<Page> &registered) {
    std::vector<Page> result{Page{codePage(), codePageTitle(), true, false, {}}};
    std::copy_if(registered.begin(), registered.end(), std::back_inserter(result),
                 [](const Page &page) { return page.offered; });
    return result;
}

std::optional<MenuPopoverModel::Page> MenuPopoverModel::shownPage(const std::vector<Page> &pages,
                                                                  const QString &page) {
    for (const Page &each : pages) {
        if (each.key == page && each.key != codePage() && each.offered) {
            return each;
        }
    }
    return std::nullopt;
}

PopoverAction MenuPopoverModel::refreshAction(const std::optional<Page> &shown) {
    if (shown && !shown->refresh.isEmpty()) {
        return PopoverAction::feature(shown->refresh);
    }
    return plainAction(Kind::refresh);
}

QString MenuPopoverModel::pageContent(const std::optional<Page> &shown) {
    return shown ? shown->key : codeContent();
}

std::vector<MenuPopoverModel::Tab> MenuPopoverModel::tabs(const std::vector<Page> &pages, const QString &page,
                                                          const QStringList &known) {
    // A stored name that is no page reads as the Code page; a known page that is not offered selects none.
    const QString shown = page == codePage() || known.contains(page) ? page : codePage();
    std::vector<Tab> result;
    int position = 0;
    for (const Page &each : pages) {
        ++position;
        Tab tab{each.key, each.title, each.key == shown, false, {}, {}};
        tab.dot = each.needsLook && !tab.selected;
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

std::vector<TownInvite> MenuPopoverModel::keptInvites(const std::vector<TownInvite> &invites, const QDateTime &now) {
    std::vector<TownInvite> kept;
    for (const TownInvite &invite : invites) {
        if (invite.isOpen(now)) {
            kept.push_back(invite);
        }
    }
    return kept;
}

// ---- The object ---------------------------------------------------------------------------------------------------

MenuPopoverModel::MenuPopoverModel(QObject *parent)
    : QObject(parent)
    , clock_(&platform::Clock::system())
    , usageCard_(new LauncherUsageCardModel(this))
    , launcherRows_(new LauncherServiceRows(this)) {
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
    }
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
        for (auto signal : {&StatusBarController::pagesChanged, &StatusBarController::cardsChanged}) {
            connect(c, signal, this, [this] {
                takeParts();
                recompute();
            });
        }
        // What the rows published goes with the controller.
        connect(c, &QObject::destroyed, this, &MenuPopoverModel::takeRows);
        connect(c, &StatusBarController::popoverOpenChanged, this, &MenuPopoverModel::popoverOpenChanged);
        lastPage_ = c->popoverPage();
        if (c->popoverOpen()) {
            ticker_.start();
        }
    }
    now_ = clock_->now();
    takeRows();
    emit controllerChanged();
}

void MenuPopoverModel::takeRows() {
    launcherRows_->setController(controller_);
    takeParts();
    recompute();
}

void MenuPopoverModel::takeParts() {
    for (const QMetaObject::Connection &connection : std::as_const(partConnections_)) {
        disconnect(connection);
    }
    partConnections_.clear();
    std::vector<DrawnPage> pages = controller_ ? controller_->pages() : std::vector<DrawnPage>{};
    std::vector<DrawnCard> cards = controller_ ? controller_->cards() : std::vector<DrawnCard>{};
    const auto again = [this] { recompute(); };
    for (const DrawnPage &page : pages) {
        partConnections_ << connect(page.model, &PopoverPageModel::changed, this, again);
    }
    for (const DrawnCard &card : cards) {
        partConnections_ << connect(card.model, &PopoverCardModel::shownChanged, this, again);
    }
    const auto samePage = [](const DrawnPage &a, const DrawnPage &b) {
        return a.key == b.key && a.component == b.component && a.model == b.model;
    };
    if (!std::equal(pages.begin(), pages.end(), drawnPages_.begin(), drawnPages_.end(), samePage)) {
        drawnPages_ = std::move(pages);
        featurePages_.clear();
        for (const DrawnPage &page : drawnPages_) {
            featurePages_.append(QVariantMap{
                {QStringLiteral("key"), page.key},
                {QStringLiteral("component"), page.component},
                {QStringLiteral("pageModel"), QVariant::fromValue<QObject *>(page.model.data())},
            });
        }
        emit featurePagesChanged();
    }
    drawnCards_ = std::move(cards);
    const auto listed = [this](DrawnCard::Place place) {
        QVariantList list;
        for (const DrawnCard &card : drawnCards_) {
            if (card.place == place) {
                list.append(QVariantMap{
                    {QStringLiteral("name"), card.name},
                    {QStringLiteral("component"), card.component},
                    {QStringLiteral("cardModel"), QVariant::fromValue<QObject *>(card.model.data())},
                });
            }
        }
        return list;
    };
    QVariantList top = listed(DrawnCard::Place::aboveTabs);
    QVariantList code = listed(DrawnCard::Place::codePageFoot);
    if (top != topCards_ || code != codePageCards_) {
        topCards_ = std::move(top);
        codePageCards_ = std::move(code);
        emit cardsChanged();
    }
}

std::vector<MenuPopoverModel::Page> MenuPopoverModel::registeredPages() const {
    std::vector<Page> pages;
    for (const DrawnPage &page : drawnPages_) {
        if (const PopoverPageModel *model = page.model.data()) {
            pages.push_back(Page{page.key, page.title, model->offered(), model->needsLook(), page.refresh});
        }
    }
    return pages;
}

void MenuPopoverModel::setClock(platform::Clock *clock) {
    clock_ = clock != nullptr ? clock : &platform::Clock::system();
    now_ = clock_->now();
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
    for (const DrawnPage &each : drawnPages_) {
        if (each.key == page && each.model) {
            each.model->shown();
            return;
        }
    }
}

void MenuPopoverModel::recompute() {
    State next;
    if (controller_) {
        StatusBarController &c = *controller_;
        const QuotaState &quota = c.quotaState();
        const bool hasSources = !c.sourceStatuses().empty();
        // The pages read hooks that announce nothing: each works its part out again first (a change it finds
        // comes back here, at once).
        for (const DrawnPage &page : drawnPages_) {
            if (page.model) {
                page.model->recompute();
            }
        }
        const std::vector<Page> registered = registeredPages();
        QStringList known;
        for (const Page &page : registered) {
            known << page.key;
        }

        next.pages = pages(registered);
        next.page = c.popoverPage();
        const std::optional<Page> shown = shownPage(next.pages, next.page);
        next.refreshAction = refreshAction(shown);
        next.content = pageContent(shown);
        next.tabs = tabs(next.pages, next.page, known);
        for (const DrawnCard &card : drawnCards_) {
            if (card.model) {
                card.model->setNow(now_);
            }
            next.cardsShown.push_back(card.model && card.model->shown());
        }

        next.isOffline = isOffline(quota);
        next.hasUsageData = hasUsageData(quota, hasSources);
        next.headerTag = headerTag(quota);
        next.lastReadText = lastReadText(quota, hasSources, c.claudeSignIn(), now_);
        next.note = connectionNote(
            NoteInputs{quota, hasSources, c.awaitingFirstPoll(), c.claudeSigningIn(), c.claudeSignIn(), now_});

        next.invites = keptInvites(c.townInvites(), now_);

        const std::optional<AnthropicQuotaState> claude = claudeQuota(quota);
        const std::optional<SevenDayBurn> week = burn(c.sevenDayBurn());
        next.showsUsageCard = claude.has_value() || week.has_value();
        next.showsWaitingCard = !next.showsUsageCard && c.awaitingFirstPoll();
        usageCard_->setInputs(claude, week, now_, &StatusItemTitle::resetText);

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
    for (const Page &page : state_.pages) {
        names.append(page.key);
    }
    return names;
}

QVariantList MenuPopoverModel::tabs() const {
    QVariantList list;
    for (const Tab &tab : state_.tabs) {
        list.append(QVariantMap{
            {QStringLiteral("page"), tab.page},
            {QStringLiteral("title"), tab.title},
            {QStringLiteral("selected"), tab.selected},
            {QStringLiteral("dot"), tab.dot},
            {QStringLiteral("help"), tab.help},
            {QStringLiteral("accessibleName"), tab.accessibleName},
        });
    }
    return list;
}

QVariantList MenuPopoverModel::pageShortcuts() const {
    QVariantList list;
    if (state_.pages.size() < 2) {
        return list;
    }
    int position = 0;
    for (const Page &page : state_.pages) {
        ++position;
        list.append(QVariantMap{
            {QStringLiteral("sequence"), QStringLiteral("Ctrl+") + QString::number(position)},
            {QStringLiteral("page"), page.key},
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
    if (!controller_) {
        return;
    }
    const bool known = page == codePage() || std::any_of(drawnPages_.begin(), drawnPages_.end(),
                                                         [&](const DrawnPage &each) { return each.key == page; });
    if (known) {
        controller_->setPopoverPage(page);
    }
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

} // namespace tarnwick

#include "moc_MenuPopoverModel.cpp"
