#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick::platform {
class Preferences;
}

namespace tarnwick {

// The stored state of the monthly cost alerts, read afresh from the preferences on every call: the limit of
// each subject ("awsCostAlertLimits") and the month in which each subject's alert last fired
// ("awsCostAlertNotified", month keys "yyyy-MM"). A subject is "account:" and an AWS account id. A damaged
// value of either key reads as an empty dictionary as a whole. Main thread.
class CostAlertStore {
public:
    static inline const QString limitsKey = QStringLiteral("awsCostAlertLimits");
    static inline const QString notifiedKey = QStringLiteral("awsCostAlertNotified");

    // `defaults` must outlive the store.
    explicit CostAlertStore(platform::Preferences &defaults)
        : defaults_(&defaults) {}

    platform::Preferences &defaults() const { return *defaults_; }

    // Subject id to limit; empty when absent, not a dictionary, or any value is not a number.
    QMap<QString, double> limits() const;
    // Subject id to month key; empty when absent, not a dictionary, or any value is not a text.
    QMap<QString, QString> notified() const;

    // Stores the subject's limit (removes it without an amount) and forgets that its alert fired, so any
    // change of a limit re-arms the alert. Both dictionaries are written whole, also when empty.
    void setLimit(std::optional<double> amount, const QString &subject);
    // Notes that the subject's alert fired in `month`.
    void recordNotified(const QString &subject, const QString &month);

private:
    platform::Preferences *defaults_;
};

// The rules of the monthly cost alerts.
namespace CostAlerts {

// Something an alert watches: an account, with the name its alert shows and this month's spend.
struct Subject {
    QString id;
    QString name;
    double thisMonth = 0;
    bool operator==(const Subject &other) const = default;
};

struct Due {
    Subject subject;
    double limit = 0;
    bool operator==(const Due &other) const = default;
};

// The amount in a typed text, or none. Commas count as points; of the rest only digits and points are kept,
// and what is left must be one decimal number greater than zero ("$ 12,5" is 12.5, "-20" is 20, ".5" is
// 0.5). A text whose only separator is one comma followed by exactly three digits ("1,234", "1 000,000") is
// refused: it may be a thousands comma as well as a decimal one, and guessing wrong would set a limit a
// thousand times off. A value that is not finite is refused too.
std::optional<double> parseAmount(const QString &text);

// The subjects, in the order given, whose spend is strictly above their limit and whose alert has not fired
// in `month` yet, each with its limit.
std::vector<Due> due(const std::vector<Subject> &subjects, const CostAlertStore &store, const QString &month);

} // namespace CostAlerts

} // namespace tarnwick
