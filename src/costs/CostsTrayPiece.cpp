#include "costs/CostsTrayPiece.h"

#include "ui/kit/PopoverFormat.h"

#include <cmath>

namespace tarnwick {

namespace {

bool isCurrencyCode(const QString &code) {
    if (code.size() != 3) {
        return false;
    }
    for (const QChar c : code) {
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('z'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<StatusItemPiece> CostsTrayPiece::of(const Inputs &inputs) {
    if (!inputs.costInMenuBar || !inputs.awsConnected || !inputs.hasCostMonitor || !inputs.thisMonthTotal) {
        return std::nullopt;
    }
    return StatusItemPiece{.order = order,
                           .joint = StatusItemPiece::Joint::separator,
                           .symbol = std::nullopt,
                           .text = moneyText(*inputs.thisMonthTotal, inputs.currency)};
}

QString CostsTrayPiece::moneyText(double amount, const std::optional<QString> &currency) {
    const int digits = amount < 100 ? 2 : 0;
    // The code comes from a cache file: anything but three letters is not handed to the formatter, and the
    // amount is shown without a sign rather than in a currency it may not be.
    const QString code = currency.value_or(QStringLiteral("USD")).toUpper();
    if (isCurrencyCode(code) && std::isfinite(amount)) {
        return formatMoney(amount, code, digits);
    }
    return QString::number(amount, 'f', digits);
}

} // namespace tarnwick
