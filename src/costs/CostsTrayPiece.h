#pragma once

#include "app/StatusItemState.h"

#include <QString>

#include <optional>

namespace tarnwick {

// The costs' piece of the tray item's title: the month's AWS spend, after today's tokens and before the app's
// unread counts.
struct CostsTrayPiece {
    static constexpr int order = 10;

    struct Inputs {
        bool costInMenuBar = false; // the user's choice to show it
        bool awsConnected = false;
        bool hasCostMonitor = false;
        std::optional<double> thisMonthTotal;
        std::optional<QString> currency; // the cost snapshot's currency code; none without a snapshot
    };

    // The piece, shown only with the preference on, AWS connected, a cost monitor and a total of this month.
    static std::optional<StatusItemPiece> of(const Inputs &inputs);

    // The month's total as money ("$99.99", "$100"): 2 fraction digits below 100, none from 100 up, in
    // `currency` (a three-letter code; "USD" when there is none) as formatMoney writes it.
    static QString moneyText(double amount, const std::optional<QString> &currency);
};

} // namespace tarnwick
