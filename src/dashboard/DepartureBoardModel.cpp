/*
 * Turns the board's input into lists and maps for QML, runs one cell's flip from a timer, and
 * turns a window's wheel events into steps. DepartureBoardModel caches no derived value: its
 * getters compute from input_ and contentWidth_ on each read, and changed() tells QML to read
 * again. FlapCellModel goes from setCharacter() to schedule() to tick() and back to schedule(),
 * until flip_ names no next time. SwipeTracker hands its window's wheel events to rules_, whose
 * onStep callback emits step().
 */
#include "dashboard/DepartureBoardModel.h"

#include "platform/Clock.h"

#include <QEvent>
#include <QTimer>
#include <QVariantMap>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace tarnwick {

namespace {

// Both clocks are read once, in the constructors, and bound there as a reference: a later
// setClock() leaves existing objects on their old clock, and a clock set here must outlive the
// objects made with it.
platform::Clock *flapClock = nullptr;
platform::Clock *swipeClock = nullptr;

QString toneName(DepartureBoard::Tone tone) {
    return tone == DepartureBoard::Tone::you ? QStringLiteral("you") : QStringLiteral("ordinary");
}

QString arrowName(DepartureBoard::Arrow arrow) {
    switch (arrow) {
    case DepartureBoard::Arrow::up:
        return QStringLiteral("up");
    case DepartureBoard::Arrow::down:
        return QStringLiteral("down");
    case DepartureBoard::Arrow::none:
        break;
    }
    return QStringLiteral("none");
}

QVariantList cells(const QString &text, int count, bool trailing) {
    QVariantList out;
    for (const QString &c : DepartureBoard::flapCharacters(text, count, trailing)) {
        out << c;
    }
    return out;
}

} // namespace

// ---- DepartureBoardModel

DepartureBoardModel::DepartureBoardModel(QObject *parent)
    : QObject(parent) {}

void DepartureBoardModel::setInput(DepartureBoard::Input input) {
    // Equal input emits nothing, so the owner may set it often without making QML read every list
    // again. A field added to the input must join this comparison, or a change to it alone would
    // be dropped.
    if (input.metric == input_.metric && input.race == input_.race && input.message == input_.message &&
        input.moves == input_.moves && input.reactions == input_.reactions && input.reacting == input_.reacting) {
        return;
    }
    input_ = std::move(input);
    emit changed();
}

void DepartureBoardModel::setContentWidth(double width) {
    if (width == contentWidth_) {
        return;
    }
    contentWidth_ = width;
    emit contentWidthChanged();
    // nameCells, nameWidth and rows depend on the width but notify through changed(), so both
    // signals are needed.
    emit changed();
}

int DepartureBoardModel::rowCount() const {
    return DepartureBoard::rowCount(input_);
}

double DepartureBoardModel::contentHeight() const {
    return DepartureBoard::contentHeight(rowCount());
}

int DepartureBoardModel::nameCells() const {
    return DepartureBoard::nameCells(contentWidth_, hasReactions());
}

double DepartureBoardModel::nameWidth() const {
    return DepartureBoard::nameWidth(nameCells());
}

QString DepartureBoardModel::columnTitle() const {
    return DepartureBoard::columnTitle(input_.metric);
}

QVariantList DepartureBoardModel::rows() const {
    QVariantList out;
    const int names = nameCells();
    int slot = 0;
    for (const DepartureBoard::RowView &row : DepartureBoard::rows(input_)) {
        // The delays follow the row's place in the list, counted from 0, not its rank.
        const DepartureBoard::Delays d = DepartureBoard::delays(slot++);
        out << QVariantMap{
            {QStringLiteral("rank"), cells(row.rank, DepartureBoard::rankCells, true)},
            {QStringLiteral("name"), cells(row.name, names, false)},
            {QStringLiteral("value"), cells(row.value, DepartureBoard::valueCells, true)},
            {QStringLiteral("arrow"), row.arrow},
            {QStringLiteral("tone"), toneName(row.tone)},
            {QStringLiteral("arrowTone"), arrowName(row.arrowTone)},
            {QStringLiteral("dimName"), row.dimName},
            {QStringLiteral("rankDelay"), d.rank},
            {QStringLiteral("nameDelay"), d.name},
            {QStringLiteral("valueDelay"), d.value},
            {QStringLiteral("arrowDelay"), d.arrow},
        };
    }
    return out;
}

QVariantList DepartureBoardModel::kudos() const {
    QVariantList out;
    for (int slot = 0; slot < rowCount(); ++slot) {
        const DepartureBoard::Kudos k = DepartureBoard::kudos(input_, slot);
        out << QVariantMap{
            {QStringLiteral("label"), k.label()},       {QStringLiteral("emoji"), k.emoji.value_or(QString())},
            {QStringLiteral("total"), k.total},         {QStringLiteral("given"), k.given},
            {QStringLiteral("reactable"), k.reactable}, {QStringLiteral("open"), k.open},
            {QStringLiteral("toolTip"), k.toolTip},
        };
    }
    return out;
}

QString DepartureBoardModel::spokenLabel() const {
    return DepartureBoard::spokenLabel(input_);
}

QVariantList DepartureBoardModel::actions() const {
    QVariantList out;
    // Assigning onReactTap emits nothing, so a QML binding takes in that it was set or unset only
    // with the next changed().
    for (const DepartureBoard::Action &action : DepartureBoard::actions(input_, static_cast<bool>(onReactTap))) {
        out << QVariantMap{{QStringLiteral("name"), action.name}, {QStringLiteral("row"), action.dataRow}};
    }
    return out;
}

void DepartureBoardModel::reactTapped(int slot) {
    const DepartureBoard::Kudos k = DepartureBoard::kudos(input_, slot);
    // The index below has no range check of its own: it relies on a kudos being reactable only
    // where the race has a row at that slot.
    if (!k.reactable || !onReactTap || !input_.race) {
        return;
    }
    onReactTap(input_.race->rows[static_cast<std::size_t>(slot)]);
}

void DepartureBoardModel::reactToRow(int row) {
    // The actions are built anew and the row is looked up among them, so a number that no longer
    // has an action does nothing.
    for (const DepartureBoard::Action &action : DepartureBoard::actions(input_, static_cast<bool>(onReactTap))) {
        if (action.dataRow == row) {
            onReactTap(input_.race->rows[static_cast<std::size_t>(row)]);
            return;
        }
    }
}

// ---- FlapCellModel

FlapCellModel::FlapCellModel(QObject *parent)
    : QObject(parent)
    , clock_(flapClock != nullptr ? *flapClock : platform::Clock::system())
    , timer_(new QTimer(this)) {
    // Single shot, because schedule() works out a new wait after each tick; precise, because a
    // coarse timer may be off by about 5 percent.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &FlapCellModel::tick);
}

FlapCellModel::~FlapCellModel() = default;

void FlapCellModel::setClock(platform::Clock *clock) {
    flapClock = clock;
}

FlapFlip::Time FlapCellModel::now() const {
    return clock_.bootTime();
}

void FlapCellModel::setCharacter(const QString &character) {
    if (!initialized_) {
        // The first character is shown as it is: a cell does not flip when it first appears.
        initialized_ = true;
        flip_ = FlapFlip(character);
        emit characterChanged();
        emit flipped();
        return;
    }
    if (character == flip_.character()) {
        return;
    }
    // setDelay() and setReduceMotion() only store their value. It reaches the flip here, so both
    // must be set before the character they are meant for.
    flip_.change(character, delay_, now(), reduceMotion_);
    emit characterChanged();
    emit flipped();
    schedule();
}

void FlapCellModel::setDelay(double delay) {
    if (delay == delay_) {
        return;
    }
    delay_ = delay;
    emit delayChanged();
}

void FlapCellModel::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) {
        return;
    }
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

double FlapCellModel::openTarget() const {
    // While waiting, the target is the opening the flap already has, so nothing moves before the
    // delay is over. Opening and rest both aim at 1.0.
    return flip_.phase() == FlapFlip::Phase::folding   ? FlapFlip::sliver
           : flip_.phase() == FlapFlip::Phase::waiting ? flip_.open()
                                                       : 1.0;
}

QString FlapCellModel::phase() const {
    switch (flip_.phase()) {
    case FlapFlip::Phase::waiting:
        return QStringLiteral("waiting");
    case FlapFlip::Phase::folding:
        return QStringLiteral("folding");
    case FlapFlip::Phase::opening:
        return QStringLiteral("opening");
    case FlapFlip::Phase::rest:
        break;
    }
    return QStringLiteral("rest");
}

void FlapCellModel::tick() {
    // Compared before and after, so a tick that changes nothing to be seen only rearms the timer
    // and does not bother QML.
    const FlapFlip::Phase before = flip_.phase();
    const QString shownBefore = flip_.shown();
    flip_.advance(now());
    if (flip_.phase() != before || flip_.shown() != shownBefore) {
        emit flipped();
    }
    schedule();
}

void FlapCellModel::schedule() {
    const std::optional<FlapFlip::Time> next = flip_.nextAt();
    if (!next) {
        timer_->stop();
        return;
    }
    // The cast cuts off the fraction, so 1 ms is added to keep the timer from firing before the
    // phase is due: 89.6 ms left becomes 89, then 90. A time already past, say by 5 ms, is raised
    // to 0 and waits 1 ms.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now());
    timer_->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)) +
                  std::chrono::milliseconds(1));
}

// ---- SwipeTracker

SwipeTracker::SwipeTracker(QObject *parent)
    : QObject(parent)
    , clock_(swipeClock != nullptr ? *swipeClock : platform::Clock::system()) {
    rules_.onStep = [this](int by) { emit step(by); };
}

SwipeTracker::~SwipeTracker() {
    uninstall();
}

void SwipeTracker::setClock(platform::Clock *clock) {
    swipeClock = clock;
}

void SwipeTracker::setWindow(QWindow *window) {
    if (window == window_) {
        return;
    }
    // The filter must come off first, because install() does nothing while filtered_ is set. With
    // a null window the tracker stays started but has no filter until another window is set.
    uninstall();
    window_ = window;
    if (started_) {
        install();
    }
    emit windowChanged();
}

void SwipeTracker::start() {
    if (started_) {
        return;
    }
    started_ = true;
    install();
    emit startedChanged();
}

void SwipeTracker::stop() {
    // Done before the early return, so the rules are reset even when the tracker is already
    // stopped.
    rules_.reset();
    if (!started_) {
        return;
    }
    started_ = false;
    uninstall();
    emit startedChanged();
}

void SwipeTracker::install() {
    if (window_ && !filtered_) {
        // filtered_ records where the filter sits, so it is not installed twice. As a QPointer it
        // turns null when the window is deleted, and uninstall() then has nothing to remove.
        filtered_ = window_;
        filtered_->installEventFilter(this);
    }
}

void SwipeTracker::uninstall() {
    if (filtered_) {
        filtered_->removeEventFilter(this);
    }
    filtered_ = nullptr;
}

bool SwipeTracker::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Wheel || !started_ || watched != filtered_) {
        return QObject::eventFilter(watched, event);
    }
    const auto *wheel = static_cast<QWheelEvent *>(event);
    SwipeRules::Event e;
    const QPoint pixels = wheel->pixelDelta();
    // Pixel deltas are null on devices that report none. The angle delta counts eighths of a
    // degree, so a usual wheel notch of 120 becomes 15, and -15 after the sign change below.
    if (!pixels.isNull()) {
        e.dx = pixels.x();
        e.dy = pixels.y();
    } else {
        e.dx = wheel->angleDelta().x() / 8.0;
        e.dy = wheel->angleDelta().y() / 8.0;
    }
    // Qt's deltas grow toward the left and up, as the content should move; a leftward scroll is negative here.
    e.dx = -e.dx;
    e.dy = -e.dy;
    switch (wheel->phase()) {
    case Qt::ScrollBegin:
        e.phase = SwipeRules::Phase::began;
        break;
    case Qt::ScrollUpdate:
        e.phase = SwipeRules::Phase::changed;
        break;
    case Qt::ScrollEnd:
        e.phase = SwipeRules::Phase::ended;
        break;
    case Qt::ScrollMomentum:
        e.phase = SwipeRules::Phase::momentum;
        break;
    case Qt::NoScrollPhase:
        e.phase = SwipeRules::Phase::none;
        break;
    }
    // The rules' answer is the filter's answer: true stops the event before the window sees it.
    // The time is the tracker's clock, not the event's own timestamp.
    return rules_.handle(e, clock_.bootTime());
}

} // namespace tarnwick

#include "moc_DepartureBoardModel.cpp"
