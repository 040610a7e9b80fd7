#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules of LanternSwitch: which option is selected, and the knob's spring. The switch keeps no choice of its
// own: the option whose value equals `selection` is the selected one, none when no value equals it.
class LanternSwitchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The options as {value, label}, left to right.
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY changed)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY changed)
    // The index of the selected option; -1 for none.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    // The knob's spring (response 0.28 s, damping fraction 0.9) as SpringAnimation's spring and damping.
    Q_PROPERTY(double spring READ spring CONSTANT)
    Q_PROPERTY(double damping READ damping CONSTANT)

public:
    // SpringAnimation steps every 16 ms, adding spring x distance and taking damping x velocity off the velocity
    // at each step: a spring of response r (its undamped period) and damping fraction z is spring (2 pi / r)^2 dt
    // and damping 2 z (2 pi / r) dt with dt = 0.016 s.
    struct Spring {
        double spring = 0;
        double damping = 0;
    };
    static Spring springFor(double response, double dampingFraction);

    using QObject::QObject;

    QVariantList options() const { return options_; }
    void setOptions(const QVariantList &options);
    QVariant selection() const { return selection_; }
    void setSelection(const QVariant &selection);
    int selectedIndex() const;
    static int selectedIndex(const QVariantList &options, const QVariant &selection);
    static double spring() { return springFor(0.28, 0.9).spring; }
    static double damping() { return springFor(0.28, 0.9).damping; }

    // The label of an option; empty outside the options.
    Q_INVOKABLE QString label(int index) const;

signals:
    void changed();

private:
    QVariantList options_;
    QVariant selection_;
};

} // namespace tarnwick
