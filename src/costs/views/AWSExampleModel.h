#pragma once

#include "costs/aws/CostSnapshot.h"
#include "costs/views/CostTrendPill.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tarnwick {

// The AWS step's made-up example of the Infra page: three fixed accounts in US dollars with their rows, the
// total, the trend pill and the spend bar, inert. Month names follow the current month.
class AWSExampleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(QString chipText READ chipText CONSTANT)
    Q_PROPERTY(QString totalText READ totalText CONSTANT)
    Q_PROPERTY(bool showsPill READ showsPill CONSTANT)
    Q_PROPERTY(double pillChange READ pillChange CONSTANT)
    Q_PROPERTY(bool pillRising READ pillRising CONSTANT)
    Q_PROPERTY(QString pillSuffix READ pillSuffix NOTIFY changed)
    Q_PROPERTY(QVariantMap trend READ trendValue CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    static const std::vector<AccountCost> &accounts();
    // This month, last month and the forecasts summed over the accounts.
    static SpendTrend trend();
    // Present while there is a forecast and a last month above 0; never rising beyond 1.2 × last month.
    static std::optional<CostTrendPill> pill(const QString &monthKey, const QLocale &locale);

    explicit AWSExampleModel(QObject *parent = nullptr);

    // The moment and language of the month names; now and the user's own by default.
    void setNow(const QDateTime &now);
    void setLocale(const QLocale &locale);

    QString headerText() const;
    static QString chipText() { return QStringLiteral("Example"); }
    QString totalText() const;
    bool showsPill() const { return pill_.has_value(); }
    double pillChange() const { return pill_ ? pill_->change : 0; }
    bool pillRising() const { return pill_ && pill_->rising; }
    QString pillSuffix() const { return pill_ ? pill_->suffix : QString(); }
    QVariantMap trendValue() const;
    const QVariantList &rows() const { return rows_; }
    static QString accessibleName() {
        return QStringLiteral("Example of the AWS page, with made-up accounts and amounts");
    }

signals:
    void changed();

private:
    void rebuild();

    QDateTime now_;
    QLocale locale_;
    QString monthKey_;
    std::optional<CostTrendPill> pill_;
    QVariantList rows_;
};

} // namespace tarnwick
