/*
 * Turns the apps in the model's settings into row maps for a QML list. rows() builds the list
 * afresh on each read through the static helpers, which depend only on the app they are given. The
 * model's settingsChanged is forwarded as changed(), which tells QML to read the rows again.
 */
#include "awake/AwakeAppsPageModel.h"

#include "awake/AwakeModel.h"
#include "disk/DiskStyle.h"

namespace tarnwick {

AwakeAppsPageModel::AwakeAppsPageModel(QObject *parent)
    : QObject(parent) {}

QString AwakeAppsPageModel::symbol(const AwakeSettings::App &app) {
    // The prefix match is case-sensitive: "cli.codex" gives the terminal symbol, "CLI.codex" the
    // window one.
    return app.id.startsWith(QLatin1String("cli.")) ? QStringLiteral("terminal") : QStringLiteral("macwindow");
}

QString AwakeAppsPageModel::chipText(const AwakeSettings::App &app) {
    return app.running ? QStringLiteral("Open") : QStringLiteral("Not open");
}

int AwakeAppsPageModel::chipTone(const AwakeSettings::App &app) {
    // Both flags are needed: an open app that is switched off reads "Open" in a plain tone.
    return app.running && app.on ? DiskStyle::Busy : DiskStyle::Plain;
}

QString AwakeAppsPageModel::label(const AwakeSettings::App &app) {
    return QStringLiteral("Stay awake while ") + app.name + QStringLiteral(" is open");
}

QObject *AwakeAppsPageModel::modelObject() const {
    return model_.data();
}

void AwakeAppsPageModel::setModelObject(QObject *model) {
    // Null or an object of another type ends up as no model, and the page then has no rows.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    disconnect(connection_);
    model_ = awake;
    if (awake != nullptr)
        connection_ = connect(awake, &AwakeModel::settingsChanged, this, &AwakeAppsPageModel::changed);
    emit changed();
}

QVariantList AwakeAppsPageModel::rows() const {
    QVariantList list;
    if (model_ == nullptr)
        return list;
    // Binding a reference here avoids a copy of the list, and it stays valid through the loop even
    // if settings() returns a temporary, because C++ extends the temporary's life.
    const QList<AwakeSettings::App> &apps = model_->settings().apps;
    for (const AwakeSettings::App &app : apps) {
        // QML reads these values by key, so a renamed key must change in the view too. Inside the
        // loop the list has at least one app, which is what makes apps.first() valid.
        list.append(QVariantMap{
            {QStringLiteral("id"), app.id},
            {QStringLiteral("name"), app.name},
            {QStringLiteral("symbol"), symbol(app)},
            {QStringLiteral("chipText"), chipText(app)},
            {QStringLiteral("chipTone"), chipTone(app)},
            {QStringLiteral("label"), label(app)},
            {QStringLiteral("on"), app.on},
            // A divider above every row but the first entry's.
            {QStringLiteral("divider"), app.id != apps.first().id},
        });
    }
    return list;
}

QVariantMap AwakeAppsPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("While apps are open")},
        {QStringLiteral("about"), QStringLiteral("Stay awake while one of these is open, busy or not.")},
        {QStringLiteral("art"), QStringLiteral("windows")},
        {QStringLiteral("footnote"), QStringLiteral("The computer stays up as long as the app is open, working or not. "
                                                    "The Agents rule follows the work instead.")},
    };
}

} // namespace tarnwick

#include "moc_AwakeAppsPageModel.cpp"
