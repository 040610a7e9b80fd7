/*
 * Feeds the overview and the page switch: texts, chips, cards and buttons are computed from the
 * AwakeModel on each read, and the current page comes from the shell's place, or from page_ when
 * there is no such place to read. Changes in the model are passed on as changed() and moves of the
 * shell as pageChanged(), which make bindings read again. In the other direction, act() sends
 * intents to the model or moves to another page. Without a model the getters fall back to empty or
 * resting values.
 */
#include "awake/AwakeViewModel.h"

#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "disk/DiskStyle.h"
#include "platform/Clock.h"
#include "ui/shell/ShellPlace.h"

#include <QVariant>

namespace tarnwick {

namespace {

int diskTone(AwakeChip::Tone tone) {
    switch (tone) {
    case AwakeChip::Tone::good:
        return DiskStyle::Good;
    case AwakeChip::Tone::busy:
        return DiskStyle::Busy;
    case AwakeChip::Tone::warn:
        return DiskStyle::Warn;
    case AwakeChip::Tone::plain:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumerators.
        break;
    }
    return DiskStyle::Plain;
}

} // namespace

AwakeViewModel::AwakeViewModel(QObject *parent)
    : QObject(parent)
    , clock_(&platform::Clock::system()) {}

AwakeViewModel::~AwakeViewModel() = default;

QObject *AwakeViewModel::modelObject() const {
    return model_.data();
}

void AwakeViewModel::setModelObject(QObject *model) {
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // Connections of the former model must go first, or its signals would still be passed on as
    // this object's changes.
    for (const QMetaObject::Connection &connection : connections_)
        disconnect(connection);
    connections_.clear();
    model_ = awake;
    if (awake != nullptr) {
        // One list can hold these signals because their member pointers have the same type; a
        // signal with other parameters needs its own connect.
        for (auto signal : {&AwakeModel::holdChanged, &AwakeModel::othersChanged, &AwakeModel::settingsChanged,
                            &AwakeModel::powerChanged, &AwakeModel::sessionsChanged, &AwakeModel::nowChanged})
            connections_.append(connect(awake, signal, this, &AwakeViewModel::changed));
    }
    emit modelChanged();
    // The shown page depends on the model's lidAvailable(), so it can change here although the
    // page itself has not moved.
    emit pageChanged();
    emit changed();
}

void AwakeViewModel::setShell(QObject *shell) {
    if (shell == shell_)
        return;
    // On the first call this is an empty connection, for which disconnect does nothing but return
    // false.
    disconnect(shellConnection_);
    shell_ = shell;
    // The shell is a plain QObject, so the signal is looked up by its text at run time. A shell
    // without it is accepted, but its moves are then not announced here.
    if (shell != nullptr && shell->metaObject()->indexOfSignal("placeChanged()") >= 0)
        shellConnection_ = connect(shell, SIGNAL(placeChanged()), this, SIGNAL(pageChanged()));
    emit pageChanged();
}

void AwakeViewModel::setClock(const platform::Clock *clock) {
    // The clock is not owned and must outlive its use here; null goes back to the system clock.
    clock_ = clock != nullptr ? clock : &platform::Clock::system();
}

void AwakeViewModel::setCalendar(std::shared_ptr<const icu::Calendar> calendar) {
    calendar_ = std::move(calendar);
    emit changed();
}

AwakeView::Page AwakeViewModel::page() const {
    if (shell_ != nullptr) {
        // Read afresh on each call, with no copy kept. A missing property gives an invalid
        // QVariant, which cannot convert and leads to page_, while a place that names no Awake
        // page counts as the overview.
        const QVariant place = shell_->property("place");
        if (place.canConvert<ShellPlace>())
            return AwakePlace::page(place.value<ShellPlace>()).value_or(AwakeView::Page::overview);
    }
    return page_;
}

void AwakeViewModel::setPage(AwakeView::Page page) {
    // page_ stays untouched and nothing is emitted on this path; pageChanged() follows from the
    // shell's placeChanged(). `go` is found by name and has to accept a QVariant.
    if (shell_ != nullptr) {
        // The shell announces the move; its place is the page.
        QMetaObject::invokeMethod(shell_.data(), "go", Q_ARG(QVariant, QVariant::fromValue(AwakePlace::of(page))));
        return;
    }
    if (page == page_)
        return;
    page_ = page;
    emit pageChanged();
}

void AwakeViewModel::setPageName(const QString &name) {
    // An unknown name yields no page and leaves the current one in place.
    if (const std::optional<AwakeView::Page> page = AwakeView::pageNamed(name))
        setPage(*page);
}

AwakeView::Page AwakeViewModel::shownPage() const {
    // Without a model there is no lid-closed helper either.
    return AwakeView::shownPage(page(), model_ != nullptr && model_->lidAvailable());
}

QString AwakeViewModel::top() const {
    return model_ != nullptr ? AwakeView::reasonLine(*model_, calendar()).top : QString();
}

QString AwakeViewModel::accent() const {
    return model_ != nullptr ? AwakeView::reasonLine(*model_, calendar()).accent : QString();
}

QString AwakeViewModel::artKind() const {
    return model_ != nullptr ? AwakeView::artKind(*model_) : QStringLiteral("moon");
}

bool AwakeViewModel::glow() const {
    return model_ != nullptr && AwakeView::artGlow(*model_);
}

QVariantList AwakeViewModel::actionList() const {
    QVariantList list;
    if (model_ == nullptr)
        return list;
    for (const AwakeView::Button &button : AwakeView::actions(*model_))
        list.append(QVariantMap{{QStringLiteral("title"), button.title}, {QStringLiteral("primary"), button.primary}});
    return list;
}

bool AwakeViewModel::showsCountdown() const {
    return model_ != nullptr && AwakeView::showsCountdown(*model_);
}

QDateTime AwakeViewModel::countdownSince() const {
    // Only a quiet hold has a countdown; for other holds, and without a model, the start and the
    // end are invalid dates.
    const auto *quiet = model_ != nullptr ? model_->hold().as<AwakeHold::Quiet>() : nullptr;
    return quiet != nullptr ? quiet->since : QDateTime();
}

QDateTime AwakeViewModel::countdownUntil() const {
    const auto *quiet = model_ != nullptr ? model_->hold().as<AwakeHold::Quiet>() : nullptr;
    return quiet != nullptr ? quiet->until : QDateTime();
}

QDateTime AwakeViewModel::now() const {
    return model_ != nullptr ? model_->now() : QDateTime();
}

bool AwakeViewModel::showsChips() const {
    return model_ != nullptr && AwakeView::showsChips(*model_);
}

QVariantList AwakeViewModel::chips() const {
    QVariantList list;
    // This check also covers a missing model, so the dereference below needs no test of its own.
    if (!showsChips())
        return list;
    for (const AwakeChip &chip : AwakeView::lidLine(*model_))
        list.append(QVariantMap{{QStringLiteral("text"), chip.text},
                                {QStringLiteral("tone"), diskTone(chip.tone)},
                                {QStringLiteral("tick"), chip.tick}});
    return list;
}

QVariantList AwakeViewModel::cards() const {
    if (model_ == nullptr)
        return {};
    const AwakeModel &model = *model_;
    const QString appsTag = AwakeView::appsTag(model);
    const QString limits = AwakeView::limitsSummary(model);
    // Depends on the exact text limitsSummary() returns: if its "None" were reworded, the card
    // would be tagged ALWAYS ON with no limit set.
    const bool noLimit = limits == QStringLiteral("None");
    // Titles, pages and art names are read as Latin-1, so other characters cannot be used in these
    // literals. The page strings are names that open() takes.
    auto card = [](const char *title, const QString &caption, bool quiet, const char *page, const char *art,
                   double artWidth, const QString &tag, bool tagGood, bool hasSwitch) {
        return QVariantMap{{QStringLiteral("title"), QString::fromLatin1(title)},
                           {QStringLiteral("caption"), caption},
                           {QStringLiteral("quiet"), quiet},
                           {QStringLiteral("page"), QString::fromLatin1(page)},
                           {QStringLiteral("art"), QString::fromLatin1(art)},
                           {QStringLiteral("artWidth"), artWidth},
                           {QStringLiteral("tag"), tag},
                           {QStringLiteral("tagGood"), tagGood},
                           {QStringLiteral("switch"), hasSwitch}};
    };
    return {
        card("Agents are working", AwakeView::agentsCaption(model), false, "agents", "lamp", 54, QString(), false,
             true),
        card("Apps are open", AwakeView::appsCaption(model), false, "apps", "windows", 54, appsTag.toUpper(),
             appsTag != QStringLiteral("Off"), false),
        card("Within limits", AwakeView::limitsCaption(model), true, "limits", "battery", 48.5,
             noLimit ? QStringLiteral("NONE") : QStringLiteral("ALWAYS ON"), !noLimit, false),
    };
}

QVariantMap AwakeViewModel::texts() {
    return {
        {QStringLiteral("section"), QStringLiteral("Stay awake when\u2026")},
        {QStringLiteral("seeSessions"), QStringLiteral("See sessions")},
        {QStringLiteral("agentsLabel"), QStringLiteral("Stay awake while agents work")},
    };
}

void AwakeViewModel::act(int index) {
    if (model_ == nullptr)
        return;
    // The same call that fills actionList(), so the index counts in the same order; the list is
    // built again from the model's state at the click.
    const QList<AwakeView::Button> buttons = AwakeView::actions(*model_);
    if (index < 0 || index >= buttons.size())
        return;
    switch (buttons[index].action) {
    case AwakeView::Action::keepAwake:
        model_->send(AwakeIntent::keepAwake(std::nullopt));
        return;
    case AwakeView::Action::oneHour:
        // From the moment of the click, not from the model's last published `now`.
        model_->send(AwakeIntent::keepAwake(clock_->now().addSecs(3600)));
        return;
    case AwakeView::Action::forSetTime:
        // Sends no intent: the hold stays as it is until a time is chosen, and the move goes
        // through the shell when there is one.
        setPage(AwakeView::Page::timer);
        return;
    case AwakeView::Action::letSleep:
        model_->send(AwakeIntent::letSleep());
        return;
    }
}

void AwakeViewModel::open(const QString &page) {
    setPageName(page);
}

int AwakeViewModel::chipRun(const QVariantList &widths, double available) {
    QList<double> list;
    // QML passes the widths as variants; one that is not a number becomes 0.
    for (const QVariant &width : widths)
        list.append(width.toDouble());
    return AwakeView::chipRun(list, available);
}

} // namespace tarnwick

#include "moc_AwakeViewModel.cpp"
