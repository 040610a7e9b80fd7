/*
 * Supplies the stay-awake screen with its texts and values, and passes the user's choices on.
 * Nothing is cached: each getter asks the step's state anew and has a fallback for when there is
 * none. The setters only forward to that state and emit nothing themselves.
 */
#include "AwakeScreenModel.h"

#include "awake/AwakeText.h"

namespace tarnwick {

QVariantMap AwakeScreenModel::texts() {
    return {{QStringLiteral("switchTitle"), QStringLiteral("Stay awake while agents work")},
            {QStringLiteral("switchDetail"), QStringLiteral("Claude Code and Codex.")},
            {QStringLiteral("minutesTitle"), QStringLiteral("Sleep after")},
            {QStringLiteral("minutesDetail"), QStringLiteral("Counted from the last token or turn end.")},
            {QStringLiteral("minutesLabel"), QStringLiteral("Quiet time before sleep")},
            {QStringLiteral("doneTitle"), QStringLiteral("What counts as done")}};
}

QString AwakeScreenModel::detail() const {
    return QStringLiteral("Your computer stays up while an agent is working, then sleeps once they are all done.");
}

// Without a state this is off, which also makes walking() false and doneOpacity() 0.5.
bool AwakeScreenModel::awakeOn() const {
    return state() != nullptr && state()->on();
}

// The fallback 0 is not among the options, so minutesIndex() then gives -1 and the picker has no
// selection.
int AwakeScreenModel::quietMinutes() const {
    return state() != nullptr ? state()->quietMinutes() : 0;
}

QVariantList AwakeScreenModel::minuteOptions() {
    QVariantList list;
    for (const int minutes : {2, 5, 10, 15, 30, 60}) {
        list.append(QVariantMap{{QStringLiteral("value"), minutes},
                                {QStringLiteral("text"), QString::number(minutes) + QStringLiteral(" minutes")}});
    }
    return list;
}

// Looks the value up in the same list the picker shows, so the index follows when options are
// added or moved: 10 gives 2, while 20 is not offered and gives -1.
int AwakeScreenModel::minutesIndex() const {
    const QVariantList options = minuteOptions();
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].toMap().value(QStringLiteral("value")).toInt() == quietMinutes()) {
            return i;
        }
    }
    return -1;
}

// Other apps take precedence over the lid hint. One name is followed by "is", two or more by
// "are".
QString AwakeScreenModel::note() const {
    const QStringList others = state() != nullptr ? state()->otherApps() : QStringList();
    if (others.isEmpty()) {
        return QStringLiteral("Works with the lid open. A closed laptop still sleeps.");
    }
    return AwakeText::names(others) + (others.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
           QStringLiteral(" running too. Both can stay: your computer sleeps only once both let it.");
}

// Must test the same condition as note(), so that the warning colour goes with the text about
// other apps and not with the lid hint.
QString AwakeScreenModel::noteColour() const {
    const bool others = state() != nullptr && !state()->otherApps().isEmpty();
    return others ? QStringLiteral("warn") : QStringLiteral("tertiaryText");
}

void AwakeScreenModel::setAwakeOn(bool on) {
    if (state() != nullptr) {
        state()->setOn(on);
    }
}

void AwakeScreenModel::setQuietMinutes(int minutes) {
    if (state() != nullptr) {
        state()->setQuietMinutes(minutes);
    }
}

} // namespace tarnwick

#include "moc_AwakeScreenModel.cpp"
