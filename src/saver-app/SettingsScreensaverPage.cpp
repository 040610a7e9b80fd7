#include "saver-app/SettingsScreensaverPage.h"

#include "saver-app/ScreensaverSettingsTab.h"
#include "service/PreferenceKeys.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsStyle.h"

#include <QFile>
#include <QGuiApplication>
#include <QTimer>

namespace tarnwick {

namespace {

using Kind = ScreensaverSystemState::Choice::Kind;

const QString removeName = QStringLiteral("Remove the screensaver");
const QString pickerTitle = QStringLiteral("Open Settings");
const QString pickerName = QStringLiteral("Open Screen Saver in Settings");

QVariantMap button(const char *id, const QString &title, const QString &accessibleName, bool primary) {
    return {{QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("title"), title},
            {QStringLiteral("accessibleName"), accessibleName},
            {QStringLiteral("primary"), primary}};
}

QVariantMap row(const char *id, SettingsStyle::Mark mark, int number, const QString &title, const QString &subtitle,
                const QString &label, QVariantList buttons, bool divider = false) {
    return {{QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("mark"), int(mark)},
            {QStringLiteral("number"), number},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("label"), label},
            {QStringLiteral("divider"), divider},
            {QStringLiteral("buttons"), buttons}};
}

} // namespace

SettingsScreensaverPage::SettingsScreensaverPage(SettingsRouter *router, platform::Preferences &preferences,
                                                 QObject *parent)
    : QObject(parent)
    , router_(router) {
    style_ = ScreensaverStyle::fromRawValue(PreferenceKeys::screensaverStyle.choice(preferences))
                 .value_or(ScreensaverStyle::standard());
    browsing_ = style_;
}

SettingsScreensaverPage::~SettingsScreensaverPage() = default;

void SettingsScreensaverPage::setEnvironment(ScreensaverEnvironment environment) {
    environment_ = std::move(environment);
    // Only the installed state is read at once; the session's choice waits for the page to show.
    carried_ = environment_.isCarried && environment_.isCarried();
    installed_ = environment_.isInstalled && environment_.isInstalled();
    emit stateChanged();
}

void SettingsScreensaverPage::appeared() {
    refresh();
    if (watching_) {
        return;
    }
    watching_ = true;
    if (router_) {
        connect(router_, &SettingsRouter::tabChanged, this, [this](const SettingsTab &tab) {
            if (tab == ScreensaverSettingsTab::key) {
                refresh();
            }
        });
    }
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                refresh();
            }
        });
    }
}

bool SettingsScreensaverPage::chosen() const {
    return installed_ && system_.choice.kind == Kind::tarnwick;
}

bool SettingsScreensaverPage::settled() const {
    return installed_ && system_.choice.kind != Kind::other;
}

bool SettingsScreensaverPage::previewable() const {
    return system_.choice.kind != Kind::other;
}

SettingsScreensaverPage::CardState SettingsScreensaverPage::cardState() const {
    if (!installed_) {
        return CardState::notInstalled;
    }
    return chosen() ? CardState::chosen : CardState::installed;
}

QString SettingsScreensaverPage::statusSubtitle(const std::optional<QString> &version,
                                                const ScreensaverSystemState &system) {
    QStringList parts;
    if (version) {
        parts.append(QStringLiteral("Version ") + *version);
    }
    parts.append(system.summary());
    QString text = parts.join(QStringLiteral(" · "));
    if (system.idleSeconds == 0) {
        text += QStringLiteral(". Set a time in your desktop's screen-lock settings.");
    }
    return text;
}

QVariantList SettingsScreensaverPage::rows() const {
    const QString subtitle = statusSubtitle(version_, system_);
    switch (cardState()) {
    case CardState::notInstalled: {
        const QString styleTitle = style_.title();
        return {
            row("status", SettingsStyle::Todo, 1, QStringLiteral("Not installed"),
                QStringLiteral("Installs with ") + styleTitle + QStringLiteral(". Takes a few seconds."),
                QStringLiteral("Not installed"),
                {button("install", QStringLiteral("Install"),
                        QStringLiteral("Install the screensaver with the ") + styleTitle + QStringLiteral(" design"),
                        true)})};
    }
    case CardState::installed: {
        const QString title = QStringLiteral("Installed");
        QVariantList rows{row("status", SettingsStyle::Done, 1, title, subtitle, QStringLiteral("Done: ") + title,
                              {button("remove", QStringLiteral("Remove"), removeName, false)})};
        const QVariantList picker{button("picker", pickerTitle, pickerName, true)};
        if (system_.choice.kind == Kind::unknown) {
            const QString check = QStringLiteral("Check that Tarnwick is chosen in Settings");
            rows.append(row("choice", SettingsStyle::Neutral, 1, check,
                            QStringLiteral("Pick Tarnwick in the list of screensavers."), check, picker, true));
        } else {
            const QString yet = QStringLiteral("Not your screensaver yet");
            rows.append(row("choice", SettingsStyle::Todo, 2, yet,
                            QStringLiteral("XScreenSaver is using ") +
                                system_.choice.name.value_or(QStringLiteral("another screensaver")) +
                                QStringLiteral(". Pick Tarnwick in its list of screensavers."),
                            yet, picker, true));
        }
        return rows;
    }
    case CardState::chosen: {
        const QString title = QStringLiteral("Tarnwick is your screensaver");
        return {row("status", SettingsStyle::Done, 1, title, subtitle, QStringLiteral("Done: ") + title,
                    {button("picker", pickerTitle, pickerName, false),
                     button("remove", QStringLiteral("Remove"), removeName, false)})};
    }
    }
    return {};
}

void SettingsScreensaverPage::setBrowsingName(const QString &raw) {
    const std::optional<ScreensaverStyle> style = ScreensaverStyle::fromRawValue(raw);
    if (!style || *style == browsing_) {
        return;
    }
    browsing_ = *style;
    emit browsingChanged();
}

QUrl SettingsScreensaverPage::galleryUrl() const {
    QString module = environment_.galleryModule;
    const QString path = QStringLiteral(":/") + module.replace(QLatin1Char('.'), QLatin1Char('/')) + QLatin1Char('/') +
                         environment_.galleryComponent + QStringLiteral(".qml");
    if (environment_.galleryComponent.isEmpty() || !QFile::exists(path)) {
        return {};
    }
    return QUrl(QStringLiteral("qrc") + path);
}

void SettingsScreensaverPage::refresh() {
    carried_ = environment_.isCarried && environment_.isCarried();
    installed_ = environment_.isInstalled && environment_.isInstalled();
    system_ = environment_.systemState ? environment_.systemState() : ScreensaverSystemState{};
    version_ = installed_ && environment_.installedVersion ? environment_.installedVersion() : std::nullopt;
    emit stateChanged();
}

void SettingsScreensaverPage::install() {
    error_ = environment_.install ? environment_.install()
                                  : std::optional<QString>(QStringLiteral("The screensaver can't be installed."));
    refresh();
    onScreensaverChanged(installed_);
    if (installed_ && !chosen()) {
        showPicker();
    }
}

void SettingsScreensaverPage::remove() {
    error_ = environment_.uninstall ? environment_.uninstall()
                                    : std::optional<QString>(QStringLiteral("The screensaver can't be removed."));
    refresh();
    onScreensaverChanged(installed_);
}

void SettingsScreensaverPage::press(const QString &button) {
    if (button == QLatin1String("install")) {
        install();
    } else if (button == QLatin1String("remove")) {
        remove();
    } else if (button == QLatin1String("picker")) {
        showPicker();
    }
}

void SettingsScreensaverPage::useStyle(const QString &raw) {
    const std::optional<ScreensaverStyle> style = ScreensaverStyle::fromRawValue(raw);
    if (!style) {
        return;
    }
    style_ = *style;
    emit styleChanged();
    emit stateChanged(); // the install row names the design
    onScreensaverStyleChanged(style_);
}

void SettingsScreensaverPage::startPreview() {
    if (environment_.startPreview) {
        QTimer::singleShot(0, this, [preview = environment_.startPreview] { preview(); });
    }
}

void SettingsScreensaverPage::showPicker() {
    if (environment_.openPicker) {
        QTimer::singleShot(0, this, [picker = environment_.openPicker] { picker(); });
    }
}

} // namespace tarnwick

#include "moc_SettingsScreensaverPage.cpp"
