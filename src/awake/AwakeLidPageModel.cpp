/*
 * Backs the lid-closed page with fixed texts and rows, two flags read live from the bound
 * AwakeModel, and two confirmation questions. setUp() and remove() build a question and pass it to
 * ask(), which hands it to the C++ callback if one is set, else to the asker object. Settings are
 * written only when the question's confirm action runs record(). The model's settingsChanged then
 * comes back as changed(), which makes the page read its flags again. The questions refer to the
 * model and not to the page, so confirming still works after the page is gone.
 */
#include "awake/AwakeLidPageModel.h"

#include "awake/AwakeModel.h"

namespace tarnwick {

namespace {

using Helper = AwakeSettings::Helper;

// Two separate writes, so that observers see the helper change before the lid setting. Parameters, not
// captures, keep the model in the coroutine's own frame.
QCoro::Task<void> record(QPointer<AwakeModel> model, Helper helper, bool lidClosed) {
    // The question may be confirmed long after it was built; a model destroyed meanwhile reads as
    // null here and nothing is written.
    if (model == nullptr)
        co_return;
    AwakeSettings settings = model->settings();
    settings.helper = helper;
    model->setSettings(settings);
    // Observers run during the first write and may have deleted the model, so the guarded pointer
    // is tested again.
    if (model == nullptr)
        co_return;
    // Read afresh instead of reusing the copy above, so that a change an observer made in answer
    // to the first write is not overwritten by the second.
    settings = model->settings();
    settings.lidClosed = lidClosed;
    model->setSettings(settings);
}

QVariantMap row(const char *symbol, const char *title, const char *caption) {
    return {{QStringLiteral("symbol"), QString::fromUtf8(symbol)},
            {QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("caption"), QString::fromUtf8(caption)}};
}

} // namespace

AwakeLidPageModel::AwakeLidPageModel(QObject *parent)
    : QObject(parent) {}

DiskQuestion AwakeLidPageModel::allowQuestion(AwakeModel *model) {
    // Captured by value in the confirm action, as a raw pointer could dangle while the question is
    // open. With a null model the question can still be built; confirming it then does nothing.
    QPointer<AwakeModel> guarded(model);
    // The helper's consent lives in the desktop's startup applications here; confirming opens nothing.
    return DiskQuestion(QStringLiteral("laptopcomputer"), QStringLiteral("Allow the helper?"),
                        QStringLiteral("Your desktop's settings open at its startup applications. Switch Tarnwick "
                                       "on, then come back."),
                        QStringLiteral("Open Settings"), [guarded] { return record(guarded, Helper::allowed, true); });
}

DiskQuestion AwakeLidPageModel::removeQuestion(AwakeModel *model) {
    QPointer<AwakeModel> guarded(model);
    return DiskQuestion(QStringLiteral("laptopcomputer"), QStringLiteral("Remove the helper?"),
                        QStringLiteral("Your computer will sleep when the lid closes, as before. The rules still work "
                                       "with the lid open."),
                        QStringLiteral("Remove"), [guarded] { return record(guarded, Helper::notSetUp, false); });
}

QObject *AwakeLidPageModel::modelObject() const {
    return model_.data();
}

void AwakeLidPageModel::setModelObject(QObject *model) {
    // An object of another type casts to null, so it unbinds the page just as null does.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // Without this, signals of the former model would keep emitting changed() on this page.
    for (const auto &connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    model_ = awake;
    if (awake != nullptr) {
        // Both signals feed the same changed(), since showsNotice depends on the settings and on
        // lidHeldElsewhere together.
        connections_ << connect(awake, &AwakeModel::settingsChanged, this, &AwakeLidPageModel::changed)
                     << connect(awake, &AwakeModel::lidHeldElsewhereChanged, this, &AwakeLidPageModel::changed);
    }
    emit changed();
}

void AwakeLidPageModel::setAsker(QObject *asker) {
    if (asker == asker_)
        return;
    asker_ = asker;
    emit changed();
}

bool AwakeLidPageModel::settingsForm() const {
    // With no model, or one destroyed since it was set, this is false and the page shows the
    // set-up form.
    return model_ != nullptr && model_->settings().helper == Helper::allowed;
}

bool AwakeLidPageModel::showsNotice() const {
    // settingsForm() must come first: it also proves model_ non-null, and the dereference relies
    // on the short circuit.
    return settingsForm() && model_->lidHeldElsewhere();
}

QVariantList AwakeLidPageModel::helperRows() {
    return {
        row("switch.2", "One switch, nothing else", "Turns system sleep off and on. No files, no network."),
        row("arrow.uturn.backward", "Sleep comes back by itself", "Within 90 seconds if Tarnwick quits or crashes."),
        row("checkmark.seal", "Listens to Tarnwick only", "Checks the app's signature. The source is public."),
    };
}

QVariantList AwakeLidPageModel::switchRows() {
    struct Switch {
        const char *symbol;
        const char *title;
        const char *caption;
        const char *label;
        const char *field;
    };
    // The field strings are looked up at run time, so the compiler does not notice when a
    // setting's name and its entry here drift apart.
    static const Switch switches[] = {
        {"laptopcomputer", "Stay awake with the lid closed", "Whenever a rule is keeping the computer up.",
         "Stay awake with the lid closed", "lidClosed"},
        {"powerplug", "Only on power", "On battery, a closed lid sleeps as usual.", "Only on power", "lidOnPowerOnly"},
        {"speaker.wave.2", "Sound when the lid closes", "So you know it is still running.",
         "Play a sound when the lid closes", "lidSound"},
    };
    QVariantList rows;
    for (const Switch &s : switches) {
        QVariantMap map = row(s.symbol, s.title, s.caption);
        map.insert(QStringLiteral("label"), QString::fromUtf8(s.label));
        map.insert(QStringLiteral("field"), QString::fromUtf8(s.field));
        rows.append(map);
    }
    return rows;
}

QVariantMap AwakeLidPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Lid closed")},
        {QStringLiteral("about"), QStringLiteral("Shut the laptop and keep the agents going.")},
        {QStringLiteral("art"), QStringLiteral("lamp")},
        {QStringLiteral("setUpText"),
         QStringLiteral("The system sleeps a closed laptop whatever apps ask. A small helper holds that off while "
                        "Tarnwick keeps your computer awake.")},
        {QStringLiteral("setUp"), QStringLiteral("Set up the helper")},
        {QStringLiteral("helperDoesTitle"), QStringLiteral("What the helper does")},
        {QStringLiteral("noticeTitle"), QStringLiteral("Something else already has lid-closed switched on")},
        {QStringLiteral("noticeText"),
         QStringLiteral("Tarnwick did not switch it on, so it will leave it on when the agents are done.")},
        {QStringLiteral("helperTitle"), QStringLiteral("Helper")},
        {QStringLiteral("helperRowSymbol"), QStringLiteral("checkmark.seal")},
        {QStringLiteral("helperRowTitle"), QStringLiteral("Tarnwick helper")},
        {QStringLiteral("helperRowCaption"), QStringLiteral("Gives sleep back if the app stops.")},
        {QStringLiteral("allowed"), QStringLiteral("Allowed")},
        {QStringLiteral("remove"), QStringLiteral("Remove")},
        {QStringLiteral("footnote"),
         QStringLiteral("A closed laptop at work gets warm. Give it air: a desk, not a bag.")},
    };
}

void AwakeLidPageModel::setUp() {
    // The model is fixed at this moment: a question already open still writes to this one if the
    // page is bound to another before the user confirms.
    ask(allowQuestion(model_));
}

void AwakeLidPageModel::remove() {
    ask(removeQuestion(model_));
}

void AwakeLidPageModel::ask(const DiskQuestion &question) {
    // The callback ends the call, so a question is not put twice when an asker is set as well.
    if (ask_) {
        ask_(question);
        return;
    }
    // Called by name, as the asker can be of any QObject type; the question travels wrapped in a
    // QVariant to match the expected signature. With neither callback nor asker the question is
    // dropped and no setting changes.
    if (asker_ != nullptr)
        QMetaObject::invokeMethod(asker_, "ask", Q_ARG(QVariant, QVariant::fromValue(question)));
}

} // namespace tarnwick

#include "moc_AwakeLidPageModel.cpp"
