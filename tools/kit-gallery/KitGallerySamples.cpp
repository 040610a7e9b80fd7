#include "KitGallerySamples.h"

#include "disk/DiskQuestion.h"

namespace tarnwick {

QVariant KitGallerySamples::question(const QString &symbol, const QString &title, const QString &message,
                                     const QString &confirm) const {
    return QVariant::fromValue(DiskQuestion(symbol, title, message, confirm, []() -> QCoro::Task<void> { co_return; }));
}

} // namespace tarnwick
