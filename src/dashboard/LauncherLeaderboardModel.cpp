/*
 * Keeps the launcher's board fresh while it is open and rebuilds the board's input from the
 * service, the chosen metric and the open reaction strip. Changes of state end in updateBoard(),
 * which hands the whole input to board_. Loading runs in a coroutine that loads, sleeps and
 * repeats; restartLoop() replaces it by raising generation_, and an older loop stops at its next
 * check. The sleeping coroutine's handle passes from sleeper_ through woken_ to resumeWoken(), or
 * is resumed directly when the model is destroyed.
 */
#include "dashboard/LauncherLeaderboardModel.h"

#include "dashboard/DashboardService.h"
#include "dashboard/DepartureBoardModel.h"
#include "service/FireAndForget.h"

#include <QTimer>
#include <QVariantMap>

namespace tarnwick {

namespace {

// Used while there is no service. They live as long as the program, so updateBoard() can bind
// references to them without a copy.
const DashboardState loadingState = DashboardState::loading();
const QMap<QString, DashboardService::RaceLoad> noBoards;

} // namespace

LauncherLeaderboardModel::LauncherLeaderboardModel(QObject *parent)
    : QObject(parent)
    , board_(new DepartureBoardModel(this))
    , sleep_(new QTimer(this)) {
    sleep_->setSingleShot(true);
    sleep_->setTimerType(Qt::CoarseTimer);
    sleep_->setInterval(passInterval);
    connect(sleep_, &QTimer::timeout, this, [this] { wake(false); });
    board_->onReactTap = [this](const DashboardRace::Row &row) { toggleStrip(row); };
    updateBoard();
}

LauncherLeaderboardModel::~LauncherLeaderboardModel() {
    // The loop waiting in its sleep ends here, with the model still whole; so does one whose wake was queued
    // and would otherwise be dropped with the model, leaving it suspended for good.
    ++generation_;
    wake(true);
    resumeWoken();
}

void LauncherLeaderboardModel::resumeWoken() {
    // The list is emptied before anything is resumed, so no handle is resumed twice: if two wakes
    // were queued, the first call resumes both handles and the second finds none.
    for (const std::coroutine_handle<> handle : std::exchange(woken_, {})) {
        handle.resume();
    }
}

void LauncherLeaderboardModel::wake(bool now) {
    // Taking the handle out clears sleeper_, so a second wake does nothing until the loop sleeps
    // again.
    const std::coroutine_handle<> handle = std::exchange(sleeper_, {});
    if (!handle) {
        return;
    }
    if (now) {
        handle.resume();
    } else {
        woken_.push_back(handle);
        // Queued, so the caller finishes its own changes before the loop runs on. The call is
        // dropped if the model dies first, which is why the destructor empties woken_ itself.
        QMetaObject::invokeMethod(
            this, [this] { resumeWoken(); }, Qt::QueuedConnection);
    }
}

void LauncherLeaderboardModel::setService(DashboardService *service) {
    if (service == service_) {
        return;
    }
    if (service_) {
        disconnect(service_, nullptr, this, nullptr);
    }
    service_ = service;
    if (service != nullptr) {
        // This signal has its own slot because the rank moves must be recorded before the board is
        // rebuilt; the signals below only need the rebuild.
        connect(service, &DashboardService::nearYouChanged, this, &LauncherLeaderboardModel::nearYouChanged);
        for (auto signal : {&DashboardService::stateChanged, &DashboardService::boardReactionsChanged}) {
            connect(service, signal, this, &LauncherLeaderboardModel::updateBoard);
        }
        connect(service, &QObject::destroyed, this, &LauncherLeaderboardModel::updateBoard);
    }
    updateBoard();
    restartLoop();
}

void LauncherLeaderboardModel::setOpen(bool open) {
    if (open == isOpen_) {
        return;
    }
    isOpen_ = open;
    restartLoop();
}

bool LauncherLeaderboardModel::current(quint64 generation) const {
    return generation == generation_;
}

void LauncherLeaderboardModel::restartLoop() {
    ++generation_;
    // sleeping() reports this timer, so it must stop even when no new loop follows.
    sleep_->stop();
    wake(false); // ends the previous loop's sleep; it finds itself outdated and stops
    if (isOpen_ && service_) {
        fireAndForget(refreshLoop(generation_));
    }
}

QCoro::Task<void> LauncherLeaderboardModel::refreshLoop(quint64 generation) {
    // The coroutine can outlive the model while a load is under way, so it must test self before
    // it touches a member.
    const QPointer<LauncherLeaderboardModel> self(this);
    while (self && current(generation) && service_) {
        co_await service_->loadNearYou(metric_, nearYouMaxAge);
        // Each wait may end with the model gone, a newer loop running or the service removed, so
        // all three are checked again before going on.
        if (!self || !current(generation) || !service_) {
            co_return;
        }
        co_await service_->loadReactions(metric_);
        if (!self || !current(generation)) {
            co_return;
        }
        // Started before the wait, because nothing after co_await runs until wake() resumes the
        // loop.
        sleep_->start();
        co_await Sleep{this};
    }
}

bool LauncherLeaderboardModel::sleeping() const {
    return sleep_->isActive();
}

void LauncherLeaderboardModel::fireSleep() {
    // Ends the sleep early by the same path as the timeout; when the loop is not sleeping, nothing
    // happens.
    if (sleep_->isActive()) {
        sleep_->stop();
        wake(false);
    }
}

void LauncherLeaderboardModel::nearYouChanged() {
    if (service_) {
        // Must come before updateBoard(), which copies moves_ into the board's input.
        LauncherLeaderboard::record(service_->nearYou(), lastRanks_, moves_);
    }
    updateBoard();
}

void LauncherLeaderboardModel::updateBoard() {
    const DashboardState &state = service_ ? service_->state() : loadingState;
    const QMap<QString, DashboardService::RaceLoad> &nearYou = service_ ? service_->nearYou() : noBoards;
    DepartureBoard::Input input;
    input.metric = metric_;
    const auto load = nearYou.constFind(metric_);
    // A load may exist without a race; input.race then stays unset and the message below is still
    // worked out.
    if (load != nearYou.cend() && load->race() != nullptr) {
        input.race = *load->race();
    }
    input.message = LauncherLeaderboard::message(state, nearYou, metric_);
    input.moves = moves_.value(metric_);
    // Set even without a service, so hasReactions() stays true for this board and the name width
    // does not depend on whether reactions have arrived.
    input.reactions = service_ ? service_->boardReactions().value(metric_) : BoardReactions{};
    if (reacting_) {
        input.reacting = reacting_->userId;
    }
    board_->setInput(std::move(input));
    // Emitted even when board_ found its input unchanged, because the values this model computes
    // itself may differ.
    emit changed();
}

QVariantList LauncherLeaderboardModel::tabs() const {
    QVariantList out;
    for (const QString &m : LauncherLeaderboard::boards()) {
        out << QVariantMap{{QStringLiteral("value"), m},
                           {QStringLiteral("label"), LauncherLeaderboard::tabLabel(m)},
                           {QStringLiteral("selected"), m == metric_}};
    }
    return out;
}

QString LauncherLeaderboardModel::standing() const {
    if (!service_) {
        return {};
    }
    return LauncherLeaderboard::standing(service_->nearYou(), metric_).value_or(QString());
}

QString LauncherLeaderboardModel::reactTitle() const {
    return reacting_ ? LauncherLeaderboard::reactTitle(reacting_->name) : QString();
}

QVariantList LauncherLeaderboardModel::reactions() const {
    QVariantList out;
    if (!reacting_) {
        return out;
    }
    std::optional<QString> mine;
    if (service_) {
        const BoardReactions reactions = service_->boardReactions().value(metric_);
        const auto it = reactions.mine.constFind(reacting_->userId);
        if (it != reactions.mine.cend()) {
            mine = *it;
        }
    }
    for (const LauncherLeaderboard::Reaction &r : LauncherLeaderboard::reactions(mine)) {
        // An unset value to send reaches QML as an empty string, which pick() turns back into no
        // emoji.
        out << QVariantMap{
            {QStringLiteral("emoji"), r.emoji},   {QStringLiteral("word"), r.word},
            {QStringLiteral("yours"), r.yours},   {QStringLiteral("toolTip"), r.toolTip},
            {QStringLiteral("spoken"), r.spoken}, {QStringLiteral("sends"), r.sends.value_or(QString())}};
    }
    return out;
}

QVariantMap LauncherLeaderboardModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Leaderboard")},
        {QStringLiteral("titleToolTip"), QStringLiteral("Open the leaderboards")},
        {QStringLiteral("boardToolTip"),
         QStringLiteral("Swipe sideways for the next board. Click to open the leaderboards.")},
        {QStringLiteral("close"), QStringLiteral("✕")},
        {QStringLiteral("closeToolTip"), QStringLiteral("Close")},
        {QStringLiteral("closeSpoken"), QStringLiteral("Close reactions")},
    };
}

void LauncherLeaderboardModel::startOver() {
    metric_ = LauncherLeaderboard::boards().first();
    // The old ranks go together with the moves, so the next load is not compared with ranks from
    // before the reset.
    lastRanks_.clear();
    moves_.clear();
    reacting_.reset();
    updateBoard();
    restartLoop();
}

void LauncherLeaderboardModel::open() {
    if (onOpen) {
        onOpen();
    }
}

void LauncherLeaderboardModel::selectBoard(const QString &metric) {
    if (metric == metric_ || !LauncherLeaderboard::boards().contains(metric)) {
        return;
    }
    metric_ = metric;
    // The strip belongs to a row of the board being left. The board is then redrawn from what is
    // already loaded, and the restarted loop asks for the new metric without waiting out the old
    // sleep.
    reacting_.reset();
    updateBoard();
    restartLoop();
}

void LauncherLeaderboardModel::step(int by) {
    selectBoard(LauncherLeaderboard::stepped(metric_, by));
}

void LauncherLeaderboardModel::dragEnded(double tx, double ty) {
    const int by = LauncherLeaderboard::dragStep(tx, ty);
    if (by != 0) {
        step(by);
    }
}

void LauncherLeaderboardModel::toggleStrip(const DashboardRace::Row &row) {
    // A second tap on the same user closes the strip; a tap on another moves it there. `row`
    // refers into the board's own input, which updateBoard() may replace, so it is copied here and
    // must not be used after that call.
    if (reacting_ && reacting_->userId == row.userId) {
        reacting_.reset();
    } else {
        reacting_ = row;
    }
    updateBoard();
}

void LauncherLeaderboardModel::pick(const QString &emoji) {
    if (!reacting_) {
        return;
    }
    // Copied before the reset clears it. The strip closes first, without waiting for the service.
    const QString userId = reacting_->userId;
    reacting_.reset();
    updateBoard();
    if (service_) {
        fireAndForget(service_->react(emoji.isEmpty() ? std::nullopt : std::optional<QString>(emoji), userId, metric_));
    }
}

void LauncherLeaderboardModel::closeStrip() {
    if (reacting_) {
        reacting_.reset();
        updateBoard();
    }
}

} // namespace tarnwick

#include "moc_LauncherLeaderboardModel.cpp"
