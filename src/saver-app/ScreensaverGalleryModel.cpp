/*
 * Keeps the gallery's state and derives its texts, buttons and picture URLs from it. Raw values
 * coming in pass through styleOf(), so the rest works on valid designs only. The host sets the
 * browsed design through setBrowsing(), while the user's moves go through step() or select() into
 * move(), which also records direction and count. Setters return early on an unchanged value, so a
 * value written back to the model raises no further signal. The picture root and the sprite
 * override are shared by all models in the process.
 */
#include "saver-app/ScreensaverGalleryModel.h"

#include "saver/SaverAssets.h"

#include <QFileInfo>

#include <optional>
#include <utility>

namespace tarnwick {

namespace {

QString &pictureRootValue() {
    static QString root = QStringLiteral(":/tarnwick/saver-app/");
    return root;
}

// Unset means the saver's real assets are asked; true or false replaces that answer.
std::optional<bool> &spritesOverride() {
    static std::optional<bool> value;
    return value;
}

ScreensaverStyle styleOf(const QString &raw) {
    return ScreensaverStyle::fromRawValue(raw).value_or(ScreensaverStyle::standard());
}

int positionOf(ScreensaverStyle style) {
    const auto all = ScreensaverStyle::allCases();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == style) {
            return int(i);
        }
    }
    return 0;
}

} // namespace

ScreensaverGalleryModel::ScreensaverGalleryModel(QObject *parent)
    : QObject(parent) {
    // The tag and the buttons depend on the browsed design as well as on the chosen and installed
    // state, so both signals are passed on as captionChanged and the setters need not emit it.
    connect(this, &ScreensaverGalleryModel::browsingChanged, this, &ScreensaverGalleryModel::captionChanged);
    connect(this, &ScreensaverGalleryModel::stateChanged, this, &ScreensaverGalleryModel::captionChanged);
}

// Unlike move(), this leaves forward_ and moves_ alone: a change by the host is no user move.
void ScreensaverGalleryModel::setBrowsing(const QString &raw) {
    const ScreensaverStyle style = styleOf(raw);
    if (style == browsing_) {
        return;
    }
    previous_ = browsing_;
    browsing_ = style;
    emit browsingChanged();
}

void ScreensaverGalleryModel::setChosen(const QString &raw) {
    const ScreensaverStyle style = styleOf(raw);
    if (style == chosen_) {
        return;
    }
    chosen_ = style;
    emit stateChanged();
}

void ScreensaverGalleryModel::setInstalled(bool installed) {
    if (installed == installed_) {
        return;
    }
    installed_ = installed;
    emit stateChanged();
}

void ScreensaverGalleryModel::setCanPreview(bool canPreview) {
    if (canPreview == canPreview_) {
        return;
    }
    canPreview_ = canPreview;
    emit stateChanged();
}

void ScreensaverGalleryModel::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) {
        return;
    }
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
}

void ScreensaverGalleryModel::setHovering(bool hovering) {
    if (hovering == hovering_) {
        return;
    }
    hovering_ = hovering;
    emit arrowsChanged();
}

void ScreensaverGalleryModel::setFocused(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    emit arrowsChanged();
}

QStringList ScreensaverGalleryModel::styles() const {
    QStringList raws;
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        raws.append(style.rawValue());
    }
    return raws;
}

int ScreensaverGalleryModel::position() const {
    return positionOf(browsing_);
}

QString ScreensaverGalleryModel::stageLabel() const {
    return QStringLiteral("Preview of %1, design %2 of %3")
        .arg(browsing_.title())
        .arg(position() + 1)
        .arg(ScreensaverStyle::allCases().size());
}

// Reduced motion wins even over an override of true. Without an override both sprites must be
// found, as one alone is not enough.
bool ScreensaverGalleryModel::useLive() const {
    if (reduceMotion_) {
        return false;
    }
    if (spritesOverride()) {
        return *spritesOverride();
    }
    const SaverAssets assets;
    return assets.sprite(QStringLiteral("den")).has_value() && assets.sprite(QStringLiteral("pemble-idle")).has_value();
}

QString ScreensaverGalleryModel::tagText() const {
    if (!(browsing_ == chosen_)) {
        return {};
    }
    return installed_ ? QStringLiteral("SHOWING") : QStringLiteral("CHOSEN");
}

ScreensaverStyle ScreensaverGalleryModel::target(int delta) const {
    const auto all = ScreensaverStyle::allCases();
    const int n = int(all.size());
    // The remainder of a negative number is negative in C++, hence the added n. With four designs,
    // position 0 and delta -1: -1 % 4 is -1, plus 4 is 3, the last design. Position 3 and delta
    // +1: 4 % 4 is 0, plus 4 is 4, and the outer % 4 gives 0.
    return all[size_t(((position() + delta) % n + n) % n)];
}

// Sets all four fields before the one signal, since browsingChanged announces them together and a
// reader must not see a new design with the old direction.
void ScreensaverGalleryModel::move(ScreensaverStyle style, bool forward) {
    forward_ = forward;
    previous_ = browsing_;
    browsing_ = style;
    ++moves_;
    emit browsingChanged();
}

void ScreensaverGalleryModel::step(int delta) {
    move(target(delta), delta > 0);
}

void ScreensaverGalleryModel::select(const QString &raw) {
    const ScreensaverStyle style = styleOf(raw);
    if (style == browsing_) {
        return;
    }
    // The direction follows the list order without wrapping: picking the first design from the
    // last goes backward, although step(+1) makes the same change forward.
    move(style, position() < positionOf(style));
}

QString ScreensaverGalleryModel::titleOf(const QString &raw) const {
    return styleOf(raw).title();
}

QString ScreensaverGalleryModel::dotLabel(const QString &raw) const {
    const ScreensaverStyle style = styleOf(raw);
    return QStringLiteral("%1, design %2 of %3")
        .arg(style.title())
        .arg(positionOf(style) + 1)
        .arg(ScreensaverStyle::allCases().size());
}

QString ScreensaverGalleryModel::cardLabel(const QString &raw) const {
    const QString title = styleOf(raw).title();
    return showsDot(raw) ? title + QStringLiteral(", showing") : title;
}

bool ScreensaverGalleryModel::showsDot(const QString &raw) const {
    return styleOf(raw) == chosen_ && installed_;
}

QString ScreensaverGalleryModel::heroSource(const QString &raw) const {
    const QString path = pictureRoot() + QStringLiteral("hero-") + styleOf(raw).rawValue() + QStringLiteral(".png");
    // The check needs the plain path, as QFileInfo takes ":/" paths but not URLs; the scheme is
    // added afterwards.
    if (!QFileInfo::exists(path)) {
        return {};
    }
    return path.startsWith(QLatin1Char(':')) ? QStringLiteral("qrc") + path : QStringLiteral("file://") + path;
}

// Only asks: chosen_ stays as it is until the host answers through setChosen().
void ScreensaverGalleryModel::use() {
    emit useRequested(browsing_.rawValue());
}

void ScreensaverGalleryModel::preview() {
    emit previewRequested();
}

void ScreensaverGalleryModel::setPictureRoot(QString root) {
    // An empty root brings the embedded pictures back.
    pictureRootValue() = root.isEmpty() ? QStringLiteral(":/tarnwick/saver-app/") : std::move(root);
}

QString ScreensaverGalleryModel::pictureRoot() {
    return pictureRootValue();
}

void ScreensaverGalleryModel::setSpritesAvailable(std::optional<bool> available) {
    spritesOverride() = available;
}

} // namespace tarnwick

#include "moc_ScreensaverGalleryModel.cpp"
