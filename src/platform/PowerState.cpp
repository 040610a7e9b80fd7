/*
 * Keeps a snapshot of the machine's power state: battery supply, lid and power profile, read from
 * UPower, logind and the power profiles service on the system bus. Change signals carry no values
 * into it; each only calls refresh(), which starts a full read, or notes that another is due while
 * one runs. The replies gather in the next... fields, and outstanding_ counts those still to come.
 * When the last one is in, finishOne() copies the whole set over and emits updated().
 */
#include "platform/PowerState.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tarnwick::platform {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Serves as the interface name of the daemon object too, which UPower calls the same;
// profilesService is used in both ways as well.
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString upowerDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString profilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString profilesPath = QStringLiteral("/net/hadess/PowerProfiles");
constexpr uint batteryType = 2;

QDBusMessage get(const QString &service, const QString &path, const QString &interface, const QString &name) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    return call;
}

// Properties.Get answers with a D-Bus variant, which QtDBus delivers as a QDBusVariant around the
// real value. Anything else passes through, so an absent argument stays an invalid QVariant and
// reads as false or an empty string.
QVariant unwrap(const QVariant &value) {
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PowerState::PowerState(QDBusConnection systemBus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(systemBus)) {
    if (bus_.isConnected()) {
        const auto connectChanges = [this](const QString &service, const QString &path, const QString &interface,
                                           const QString &name) {
            // refresh() takes no arguments, so one slot fits signals of differing signatures.
            bus_.connect(service, path, interface, name, this, SLOT(refresh()));
        };
        // Any object of UPower: the daemon and each device.
        connectChanges(upowerService, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"));
        // A device that comes or goes can change which battery is reported without any property of
        // the others changing.
        connectChanges(upowerService, upowerPath, upowerService, QStringLiteral("DeviceAdded"));
        connectChanges(upowerService, upowerPath, upowerService, QStringLiteral("DeviceRemoved"));
        connectChanges(logindService, logindPath, propertiesInterface, QStringLiteral("PropertiesChanged"));
        connectChanges(profilesService, profilesPath, propertiesInterface, QStringLiteral("PropertiesChanged"));
        // A service that starts (or restarts) later.
        for (const QString &service : {upowerService, logindService, profilesService}) {
            // The {service} list matches the signal's first argument, the name that changed owner,
            // so other names on the bus cause no read. The signal comes when a service stops as
            // well.
            bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), {service},
                         QString(), this, SLOT(refresh()));
        }
    }
    refresh();
}

PowerState::~PowerState() = default;

void PowerState::refresh() {
    // However many signals arrive during a read, they add up to one further read after it.
    if (outstanding_ > 0) {
        again_ = true;
        return;
    }
    read();
}

void PowerState::read() {
    // Without a bus the published values stay as they are, and updated() is still emitted.
    if (!bus_.isConnected()) {
        emit updated();
        return;
    }
    const quint64 round = ++round_;
    // Each read starts from these defaults, so a service that is absent or answers with an error
    // leaves false, no battery or an empty profile, not the value of an earlier read.
    nextOnBattery_ = false;
    nextBattery_ = {};
    nextLidClosed_ = false;
    nextProfile_.clear();
    const auto ask = [this, round](const QDBusMessage &call, std::function<void(const QDBusMessage &)> apply) {
        // Counted before the reply can arrive. The watcher is a child of this object, so none
        // outlives it to call back.
        ++outstanding_;
        auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, round, apply = std::move(apply)](QDBusPendingCallWatcher *done) {
                    done->deleteLater();
                    // Only replies of the latest read may touch the next... fields.
                    if (round != round_)
                        return;
                    const QDBusMessage reply = done->reply();
                    // An error reply skips apply but still counts as finished; otherwise one
                    // missing service would hold back the whole update.
                    if (reply.type() == QDBusMessage::ReplyMessage)
                        apply(reply);
                    // Runs after apply, which may add calls of its own. If the device list comes
                    // last with two devices, the count goes from 1 to 3 and then to 2; finishing
                    // first would reach 0 and publish without a battery.
                    finishOne();
                });
    };
    ask(get(upowerService, upowerPath, upowerService, QStringLiteral("OnBattery")),
        [this](const QDBusMessage &reply) { nextOnBattery_ = unwrap(reply.arguments().value(0)).toBool(); });
    ask(get(logindService, logindPath, logindManager, QStringLiteral("LidClosed")),
        [this](const QDBusMessage &reply) { nextLidClosed_ = unwrap(reply.arguments().value(0)).toBool(); });
    ask(get(profilesService, profilesPath, profilesService, QStringLiteral("ActiveProfile")),
        [this](const QDBusMessage &reply) { nextProfile_ = unwrap(reply.arguments().value(0)).toString(); });
    ask(QDBusMessage::createMethodCall(upowerService, upowerPath, upowerService, QStringLiteral("EnumerateDevices")),
        [this, round](const QDBusMessage &reply) {
            QList<QDBusObjectPath> devices;
            // The array of object paths comes undecoded and is read out here; without devices the
            // list is empty and nextBattery_ keeps its default.
            reply.arguments().value(0).value<QDBusArgument>() >> devices;
            // Every device's properties, then the first battery in the daemon's order that supplies the system.
            auto found = std::make_shared<QList<std::optional<Battery>>>(devices.size());
            for (qsizetype index = 0; index < devices.size(); ++index) {
                QDBusMessage call = QDBusMessage::createMethodCall(upowerService, devices.at(index).path(),
                                                                   propertiesInterface, QStringLiteral("GetAll"));
                call << upowerDevice;
                ++outstanding_;
                auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
                connect(
                    watcher, &QDBusPendingCallWatcher::finished, this,
                    [this, round, found, index](QDBusPendingCallWatcher *done) {
                        done->deleteLater();
                        if (round != round_)
                            return;
                        const QDBusPendingReply<QVariantMap> properties = *done;
                        if (!properties.isError()) {
                            const QVariantMap values = properties.value();
                            // Both tests are needed: a battery that does not supply the system,
                            // such as one in a wireless mouse, is passed over.
                            if (values.value(QStringLiteral("Type")).toUInt() == batteryType &&
                                values.value(QStringLiteral("PowerSupply")).toBool()) {
                                (*found)[index] = Battery{true, values.value(QStringLiteral("Percentage")).toDouble()};
                            }
                        }
                        // The scan is repeated after each answer, so the daemon's order wins over
                        // the order of arrival. If the battery at index 2 answers first it is
                        // taken for the moment, and one at index 1 replaces it when its answer
                        // comes.
                        for (const std::optional<Battery> &battery : std::as_const(*found)) {
                            if (battery) {
                                nextBattery_ = *battery;
                                break;
                            }
                        }
                        finishOne();
                    });
            }
        });
}

// Called once for each counted call that ends, whether it succeeded or failed.
void PowerState::finishOne() {
    if (--outstanding_ > 0)
        return;
    // The four values are replaced together and before the signal, so a listener that reads them
    // from updated() sees one consistent set. The signal is emitted even when nothing changed.
    onBattery_ = nextOnBattery_;
    battery_ = nextBattery_;
    lidClosed_ = nextLidClosed_;
    activeProfile_ = nextProfile_;
    emit updated();
    if (again_) {
        // Cleared before the read, so that a change arriving during it can ask for yet another.
        again_ = false;
        read();
    }
}

} // namespace tarnwick::platform

#include "moc_PowerState.cpp"
