#include "crew/team/CrewAssignBoxModel.h"

#include "crew/team/CrewText.h"
#include "crew/team/TeamTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace tarnwick {

namespace {

QVariantMap entry(const QString &title, const QString &action) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("action"), action}};
}

QVariantMap section(const QString &title) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("section"), true}};
}

QVariantMap divider() {
    return entry(QString(), QString());
}

} // namespace

CrewAssignBoxModel::CrewAssignBoxModel(Inputs inputs, platform::Clock &clock, QObject *parent)
    : QObject(parent)
    , inputs_(std::move(inputs))
    , clock_(clock) {}

void CrewAssignBoxModel::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    emit changed();
}

void CrewAssignBoxModel::setTask(const QString &task) {
    if (task == task_) {
        return;
    }
    task_ = task;
    if (composing_) {
        given_.reset();
    }
    emit changed();
}

void CrewAssignBoxModel::setTyping(bool typing) {
    if (typing == typing_) {
        return;
    }
    typing_ = typing;
    emit typingChanged();
}

void CrewAssignBoxModel::setAsked(bool asked) {
    if (asked == asked_) {
        return;
    }
    asked_ = asked;
    emit askedChanged();
    if (asked_ && shown_) {
        asked_ = false;
        emit askedChanged();
        openForm();
    }
}

std::optional<QString> CrewAssignBoxModel::chosenFolder() const {
    if (folder_) {
        return folder_;
    }
    if (!inputs_.folders.isEmpty()) {
        return inputs_.folders.first();
    }
    return std::nullopt;
}

bool CrewAssignBoxModel::canGive() const {
    return !crewtext::trimWhiteSpace(task_).isEmpty() && chosenFolder().has_value();
}

QString CrewAssignBoxModel::closedTitle() const {
    return QStringLiteral("Give ") + inputs_.name + QStringLiteral(" a job");
}

QString CrewAssignBoxModel::prompt() const {
    return QStringLiteral("What should ") + inputs_.name + QStringLiteral(" do?");
}

QString CrewAssignBoxModel::folderTitle(const QString &path) {
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

QString CrewAssignBoxModel::folderLabel() const {
    const auto folder = chosenFolder();
    return folder ? folderTitle(*folder) : QStringLiteral("Choose a folder");
}

QString CrewAssignBoxModel::folderLabelColor() const {
    return chosenFolder() ? QStringLiteral("secondaryText") : QStringLiteral("accentText");
}

QString CrewAssignBoxModel::folderHelp() const {
    const auto folder = chosenFolder();
    return folder ? abbreviatingHome(*folder) : QStringLiteral("Where ") + inputs_.name + QStringLiteral(" should work");
}

QString CrewAssignBoxModel::folderAccessibleName() const {
    const auto folder = chosenFolder();
    return QStringLiteral("Folder: ") + (folder ? folderTitle(*folder) : QStringLiteral("none chosen"));
}

QVariantList CrewAssignBoxModel::folderMenuItems() const {
    QVariantList items;
    if (!inputs_.folders.isEmpty()) {
        items.append(section(inputs_.name + QStringLiteral("’s")));
        for (qsizetype i = 0; i < inputs_.folders.size(); ++i) {
            items.append(entry(folderTitle(inputs_.folders[i]), QStringLiteral("own:%1").arg(i)));
        }
    }
    if (!inputs_.crewFolders.isEmpty()) {
        items.append(section(QStringLiteral("The crew’s")));
        for (qsizetype i = 0; i < inputs_.crewFolders.size(); ++i) {
            items.append(entry(folderTitle(inputs_.crewFolders[i]), QStringLiteral("crew:%1").arg(i)));
        }
    }
    items.append(divider());
    items.append(entry(QStringLiteral("Another folder…"), QStringLiteral("another")));
    return items;
}

QString CrewAssignBoxModel::menuTitle(CrewQuickStart choice) {
    switch (choice.value()) {
    case CrewQuickStart::now:
        return QStringLiteral("Now");
    case CrewQuickStart::tonight:
        return QStringLiteral("Tonight");
    case CrewQuickStart::weekdays:
        return QStringLiteral("Every weekday");
    }
    return QString();
}

QVariantList CrewAssignBoxModel::whenMenuItems() const {
    const double moment = static_cast<double>(clock_.now().toMSecsSinceEpoch()) / 1000.0;
    QVariantList items;
    for (const CrewQuickStart::Value value : CrewQuickStart::allCases) {
        const CrewQuickStart choice(value);
        if (choice.offered(moment, inputs_.calendar)) {
            items.append(entry(menuTitle(choice), choice.rawValue()));
        }
    }
    items.append(divider());
    items.append(entry(QStringLiteral("Another time…"), QStringLiteral("another")));
    return items;
}

QString CrewAssignBoxModel::whenLabel() const {
    return menuTitle(when_);
}

QString CrewAssignBoxModel::whenAccessibleName() const {
    return QStringLiteral("When: ") + whenLabel();
}

QString CrewAssignBoxModel::submitHelp() const {
    const QString runs = when_.value() == CrewQuickStart::weekdays ? QStringLiteral("each weekday")
                                                                   : QStringLiteral("once");
    return QStringLiteral("Give it to ") + inputs_.name + QStringLiteral(" (Ctrl+Return). Runs Claude Code ") + runs +
           QStringLiteral(", on your plan.");
}

QString CrewAssignBoxModel::submitAccessibleName() const {
    return QStringLiteral("Give to ") + inputs_.name;
}

QString CrewAssignBoxModel::confirmation() const {
    if (!given_) {
        return QString();
    }
    return QStringLiteral("Given to ") + inputs_.name + QStringLiteral(". ") + *given_ + QStringLiteral(".");
}

void CrewAssignBoxModel::appeared() {
    shown_ = true;
    if (asked_) {
        asked_ = false;
        emit askedChanged();
        openForm();
    }
}

void CrewAssignBoxModel::openForm() {
    given_.reset();
    composing_ = true;
    emit changed();
    emit focusRequested();
}

void CrewAssignBoxModel::cancel() {
    task_.clear();
    composing_ = false;
    setTyping(false);
    emit changed();
}

void CrewAssignBoxModel::handOver() {
    emit more(crewtext::trimWhiteSpace(task_));
}

void CrewAssignBoxModel::submit() {
    const auto folder = chosenFolder();
    if (!canGive() || !folder) {
        return;
    }
    const QString task = crewtext::trimWhiteSpace(task_);
    const CrewQuickStart choice = when_;
    if (choice.value() == CrewQuickStart::now && inputs_.canStartNow) {
        emit startNow(task, *folder);
    } else {
        const double moment = static_cast<double>(clock_.now().toMSecsSinceEpoch()) / 1000.0;
        emit give(choice.job(inputs_.agent, task, *folder, moment, inputs_.calendar));
    }
    given_ = choice.label();
    task_.clear();
    when_ = CrewQuickStart::now;
    composing_ = false;
    setTyping(false);
    emit changed();
}

void CrewAssignBoxModel::choose(const QString &action) {
    if (action == QLatin1String("another")) {
        handOver();
        return;
    }
    if (const auto choice = CrewQuickStart::fromRawValue(action)) {
        when_ = *choice;
        emit changed();
        return;
    }
    const auto pick = [&](const QString &prefix, const QStringList &list) {
        if (!action.startsWith(prefix)) {
            return false;
        }
        bool ok = false;
        const qsizetype index = action.mid(prefix.size()).toLongLong(&ok);
        if (ok && index >= 0 && index < list.size()) {
            folder_ = list[index];
            emit changed();
        }
        return true;
    };
    if (!pick(QStringLiteral("own:"), inputs_.folders)) {
        pick(QStringLiteral("crew:"), inputs_.crewFolders);
    }
}

} // namespace tarnwick

#include "moc_CrewAssignBoxModel.cpp"
