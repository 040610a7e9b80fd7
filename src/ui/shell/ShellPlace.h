#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <typeinfo>

namespace tarnwick {

// The address of one page of the shell window: the key of the feature that owns it ("dashboard", "crew",
// "settings", …) and, for a feature of several pages, the feature's own page value. Every part of the
// application opens the window somewhere with one. The shell never looks inside a page value: each feature makes
// and reads its places through a typed helper in its own folder. Two places are equal when they have the same
// key and equal pages of the same type; a place hashes its key and then its page, so it can key a QHash and
// identify a view. From QML it is a value with its feature's key and its name.
class ShellPlace {
    Q_GADGET
    Q_PROPERTY(QString feature READ feature)
    Q_PROPERTY(QString name READ name)

public:
    // The shell's own feature: the settings, whose page value is a tab's raw value.
    static QString settingsKey() { return QStringLiteral("settings"); }
    static ShellPlace settings(const QString &tab) { return of(settingsKey(), tab, tab); }

    // The dashboard.
    ShellPlace();
    // The one page of a feature without pages of its own.
    explicit ShellPlace(QString feature);

    // A feature's page: `page` needs ==, a qHash overload, and `pageName` names it in logs ("timer").
    template <typename Page> static ShellPlace of(QString feature, Page page, QString pageName) {
        ShellPlace place(std::move(feature));
        place.page_ = std::make_shared<const Held<Page>>(std::move(page), std::move(pageName));
        return place;
    }

    const QString &feature() const { return feature_; }
    bool hasPage() const { return page_ != nullptr; }
    // The page value when it is of type `Page`; none otherwise.
    template <typename Page> std::optional<Page> page() const {
        if (const auto *held = dynamic_cast<const Held<Page> *>(page_.get())) {
            return held->value;
        }
        return std::nullopt;
    }

    // The raw value of a settings place's tab; none for another place.
    std::optional<QString> settingsTab() const { return feature_ == settingsKey() ? page<QString>() : std::nullopt; }

    // "dashboard", "awake(timer)", "cleanUp(items(scratch))", "settings(logs)": for logs and tests.
    QString name() const;

    bool operator==(const ShellPlace &other) const;

    friend size_t qHash(const ShellPlace &place, size_t seed) noexcept;

private:
    struct Page {
        explicit Page(QString pageName)
            : name(std::move(pageName)) {}
        virtual ~Page() = default;
        virtual bool equals(const Page &other) const = 0;
        virtual size_t hash(size_t seed) const = 0;
        QString name;
    };
    template <typename T> struct Held final : Page {
        Held(T held, QString pageName)
            : Page(std::move(pageName))
            , value(std::move(held)) {}
        bool equals(const Page &other) const override {
            const auto *same = dynamic_cast<const Held<T> *>(&other);
            return same != nullptr && same->value == value;
        }
        size_t hash(size_t seed) const override { return qHashMulti(seed, value); }
        T value;
    };

    QString feature_;
    std::shared_ptr<const Page> page_;
};

size_t qHash(const ShellPlace &place, size_t seed = 0) noexcept;

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::ShellPlace)
