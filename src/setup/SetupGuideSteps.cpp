/*
 * Builds the dictation step that the guide walks, choosing its screen by whether a controller
 * exists and its footer by whether this computer can dictate. The callbacks hold no guide of their
 * own: each works on the guide handed to it.
 */
#include "setup/SetupGuideSteps.h"

namespace tarnwick {

namespace {

using Buttons = SetupGuide::Buttons;
using Apply = std::function<QCoro::Task<void>(SetupGuide &)>;

// The primary button's action of a step whose choices apply at once.
Apply atOnce(void (SetupGuide::*action)()) {
    return [action](SetupGuide &guide) {
        (guide.*action)();
        return SetupGuide::finished();
    };
}

} // namespace

QUrl SetupGuideSteps::screen(const QString &name) {
    return QUrl(QStringLiteral("qrc:/Tarnwick/Setup/") + name + QStringLiteral(".qml"));
}

SetupGuide::StepDefinition SetupGuideSteps::dictation(std::shared_ptr<QObject> controller,
                                                      std::function<bool()> canDictate) {
    SetupGuide::StepDefinition step;
    step.step = SetupGuide::Step::dictation;
    step.title = QStringLiteral("Dictation");
    if (controller) {
        step.screen = screen(QStringLiteral("DictationScreen"));
        step.screenProperties = {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller.get())}};
    } else {
        step.screen = screen(QStringLiteral("NoDictationScreen"));
    }
    // Moved last, since the lines above still read the controller. The screen property is a bare
    // pointer, which stays valid because the step's state shares ownership.
    step.state = std::move(controller);
    step.opened = [](SetupGuide &guide) { guide.openDictation(); };
    step.apply = atOnce(&SetupGuide::applyDictation);
    // Asked again for each footer, so a changed answer shows. An empty canDictate counts as no;
    // the button then records off instead of running apply.
    step.buttons = [canDictate = std::move(canDictate)](const SetupGuide &guide) -> Buttons {
        if (!canDictate || !canDictate()) {
            return {SetupGuide::continueTitle, true, false, SetupGuide::Outcome::off(SetupGuide::notAvailableText)};
        }
        const bool turnOn = guide.dictationOn() && guide.env().dictationEnabled && !guide.env().dictationEnabled();
        return {turnOn ? QStringLiteral("Turn on dictation") : SetupGuide::continueTitle};
    };
    return step;
}

} // namespace tarnwick
