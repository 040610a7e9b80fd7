#include "crew/hiring/HireFirstJobModel.h"

#include "crew/hiring/HireTiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace tarnwick {

HireFirstJobModel::HireFirstJobModel(QObject *parent)
    : HireFirstJobModel(After(), parent) {}

HireFirstJobModel::HireFirstJobModel(After after, QObject *parent)
    : QObject(parent)
    , after_(std::move(after)) {}

void HireFirstJobModel::setText(const QString &text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    emit textChanged();
    emit accessibleNameChanged();
}

QString HireFirstJobModel::copyTitle() const {
    return HireTiles::copyTitle(copied_);
}

QString HireFirstJobModel::copyGlyph() const {
    return HireTiles::copyGlyph(copied_);
}

QString HireFirstJobModel::accessibleName() const {
    return HireTiles::copyAccessibleName(text_, copied_);
}

void HireFirstJobModel::copy() {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        // Cleared first, so nothing another application offered in other forms stays beside the text.
        clipboard->clear();
        clipboard->setText(text_);
    }
    setCopied(true);
    const QPointer<HireFirstJobModel> self(this);
    auto end = [self] {
        if (self) {
            self->setCopied(false);
        }
    };
    if (after_) {
        after_(copiedDuration, std::move(end));
    } else {
        // QTimer counts on the monotonic clock; each copy has its own.
        QTimer::singleShot(copiedDuration, Qt::PreciseTimer, this, std::move(end));
    }
}

void HireFirstJobModel::setCopied(bool copied) {
    if (copied == copied_) {
        return;
    }
    copied_ = copied;
    emit copiedChanged();
    emit accessibleNameChanged();
}

} // namespace tarnwick

#include "moc_HireFirstJobModel.cpp"
