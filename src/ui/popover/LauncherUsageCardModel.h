#pragma once

#include "quota/AnthropicQuotaState.h"
#include "quota/SevenDayBurn.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// Everything the usage card of the Code page shows, worked out from its inputs: the popover's model hands it
// the Claude quota, the seven-day burn, the popover's clock and the reset phrase, and the card's QML only
// binds to what this object publishes.
class LauncherUsageCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover's model")
public:
    // The phrase of a window's reset ("resets in 3h 12m"), or none.
    using ResetText = std::function<std::optional<QString>(const std::optional<QDateTime> &reset, const QDateTime &now)>;

    explicit LauncherUsageCardModel(QObject *parent = nullptr);

    // New inputs; everything published is worked out again and changed() is emitted.
    void setInputs(std::optional<AnthropicQuotaState> quota, std::optional<SevenDayBurn> burn, QDateTime now,
                   ResetText resetText);

signals:
    void changed();
};

} // namespace tarnwick
