#include "disk/DiskView.h"

namespace tarnwick {

QString DiskView::countText(qsizetype count, DiskItem::Kind kind) {
    QString plural;
    switch (kind) {
    case DiskItem::Kind::scratch:
        plural = QStringLiteral(" scratch folders");
        break;
    case DiskItem::Kind::version:
        plural = QStringLiteral(" old versions");
        break;
    case DiskItem::Kind::build:
        plural = QStringLiteral(" build folders");
        break;
    case DiskItem::Kind::npx:
        plural = QStringLiteral(" tools");
        break;
    case DiskItem::Kind::simulator:
        plural = QStringLiteral(" simulators and runtimes");
        break;
    }
    return QString::number(count) + plural;
}

QString DiskView::Page::name() const {
    switch (case_) {
    case Case::items:
        return QStringLiteral("items(%1)").arg(kind_ ? DiskItem::kindRawValue(*kind_) : QString());
    case Case::overview:
        return QStringLiteral("overview");
    case Case::worktrees:
        return QStringLiteral("worktrees");
    case Case::automation:
        return QStringLiteral("automation");
    case Case::sharing:
        return QStringLiteral("sharing");
    case Case::history:
        return QStringLiteral("history");
    case Case::spotlight:
        return QStringLiteral("spotlight");
    case Case::backups:
        return QStringLiteral("backups");
    case Case::icloud:
        return QStringLiteral("icloud");
    }
    return {};
}

size_t qHash(const DiskView::Page &page, size_t seed) noexcept {
    seed = qHashMulti(seed, static_cast<int>(page.kind()));
    if (const auto kind = page.itemKind()) {
        seed = qHashMulti(seed, *kind);
    }
    return seed;
}

} // namespace tarnwick
