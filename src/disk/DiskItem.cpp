#include "disk/DiskItem.h"

namespace tarnwick {

QString DiskItem::kindRawValue(Kind kind) {
    switch (kind) {
    case Kind::scratch:
        return QStringLiteral("scratch");
    case Kind::version:
        return QStringLiteral("version");
    case Kind::build:
        return QStringLiteral("build");
    case Kind::npx:
        return QStringLiteral("npx");
    case Kind::simulator:
        return QStringLiteral("simulator");
    }
    return {};
}

std::optional<DiskItem::Kind> DiskItem::kindFromRawValue(const QString &raw) {
    for (const Kind kind : allKinds) {
        if (kindRawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

bool DiskItem::cannotRun() const {
    return kind == Kind::simulator && detail && detail->startsWith(QLatin1String("Can't run"));
}

size_t qHash(DiskItem::Kind kind, size_t seed) noexcept {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace tarnwick
