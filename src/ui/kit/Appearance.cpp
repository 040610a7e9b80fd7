#include "Appearance.h"

#include "platform/Preferences.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>

namespace tarnwick {

namespace {

// Read answers a variant inside a variant; ReadOne and SettingChanged answer the value itself.
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<quint32> schemeValue(const QVariant &value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok || value.metaType().id() == QMetaType::Bool) {
        return std::nullopt;
    }
    return scheme;
}

} // namespace

bool isDarkAppearance(std::optional<quint32> colorScheme, const QPalette &palette) {
    if (colorScheme == 1U) {
        return true;
    }
    if (colorScheme == 2U) {
        return false;
    }
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

bool isDarkAppearance(const Appearance &appearance) {
    return appearance.dark();
}

Appearance::Appearance(QDBusConnection bus, platform::Preferences &preferences, QObject *parent)
    : Appearance(std::move(bus), preferences, Options{}, parent) {}

Appearance::Appearance(QDBusConnection bus, platform::Preferences &preferences, Options options, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , preferences_(&preferences)
    , options_(std::move(options)) {
    lastOverride_ = reduceMotionOverride();
    dark_ = isDarkAppearance(std::nullopt, QGuiApplication::palette());
    connect(preferences_, &platform::Preferences::valueChanged, this, [this](const QString &key) {
        if (key == reduceMotionKey) {
            update();
        }
    });
    // Fallback: the application palette, which follows the desktop's theme where the platform knows it.
    if (qGuiApp != nullptr) {
        qGuiApp->installEventFilter(this);
    }
    if (bus_.isConnected()) {
        bus_.connect(options_.service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QDBusMessage)));
        watcher_ = new QDBusServiceWatcher(options_.service, bus_, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { readPortal(); });
        readPortal();
    }
}

Appearance::~Appearance() = default;

bool Appearance::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

Appearance &Appearance::shared() {
    static Appearance *appearance = [] {
        auto *made = new Appearance(QDBusConnection::sessionBus(), platform::Preferences::shared());
        // Lives as long as the application object; QML engines only borrow it.
        made->setParent(qGuiApp);
        return made;
    }();
    return *appearance;
}

Appearance *Appearance::create(QQmlEngine *, QJSEngine *) {
    Appearance *appearance = &shared();
    QJSEngine::setObjectOwnership(appearance, QJSEngine::CppOwnership);
    return appearance;
}

bool Appearance::reduceMotionOverride() const {
    return PreferenceKeys::reduceMotion.boolean(*preferences_);
}

void Appearance::setReduceMotionOverride(bool reduce) {
    if (reduce == reduceMotionOverride() && preferences_->contains(reduceMotionKey)) {
        return;
    }
    preferences_->setValue(reduceMotionKey, reduce);
}

void Appearance::readPortal() {
    readSetting(appearanceNamespace, colorSchemeKey, false);
    readSetting(interfaceNamespace, animationsKey, false);
}

void Appearance::readSetting(const QString &nameSpace, const QString &key, bool useLegacyRead) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(options_.service, portalPath, settingsInterface,
                                       useLegacyRead ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    call << nameSpace << key;
    const int timeout = static_cast<int>(options_.callTimeout.count());
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeout), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, nameSpace, key, useLegacyRead](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isError()) {
                    // Portals before version 2 only have Read.
                    if (!useLegacyRead && reply.error().type() == QDBusError::UnknownMethod) {
                        readSetting(nameSpace, key, true);
                    }
                    return;
                }
                portalAnswered_ = true;
                apply(nameSpace, key, reply.argumentAt(0));
            });
}

void Appearance::onSettingChanged(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).metaType().id() != QMetaType::QString ||
        arguments.at(1).metaType().id() != QMetaType::QString) {
        return;
    }
    apply(arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2));
}

void Appearance::apply(const QString &nameSpace, const QString &key, const QVariant &value) {
    const QVariant plain = unwrap(value);
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        colorScheme_ = schemeValue(plain);
        update();
    } else if (nameSpace == interfaceNamespace && key == animationsKey) {
        // Anything but a Boolean false leaves the animations on.
        const bool reduce = plain.metaType().id() == QMetaType::Bool && !plain.toBool();
        if (reduce != systemReduceMotion_) {
            systemReduceMotion_ = reduce;
            emit reduceMotionChanged();
        }
    }
}

void Appearance::update() {
    const bool dark = isDarkAppearance(colorScheme_, QGuiApplication::palette());
    if (dark != dark_) {
        dark_ = dark;
        emit darkChanged();
    }
    const bool override = reduceMotionOverride();
    if (override != lastOverride_) {
        lastOverride_ = override;
        emit reduceMotionChanged();
    }
}

} // namespace tarnwick

#include "moc_Appearance.cpp"
