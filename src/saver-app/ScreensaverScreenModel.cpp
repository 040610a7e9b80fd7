#include "ScreensaverScreenModel.h"

#include "saver-app/ScreensaverStyleImage.h"

#include <QUrl>

namespace tarnwick {

QString ScreensaverScreenModel::detail() const {
    return QStringLiteral(
        "Your day in tokens, on the screen while you're away. Pick a design; you can switch any time.");
}

PembleProp ScreensaverScreenModel::prop() const {
    // A display on its stand with three short bars on the screen.
    return PembleProp::glyph({"M5 4.5h14a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5V6A1.5 "
                              "1.5 0 0 1 5 4.5ZM12 16.5V20M9 20h6",
                              nullptr, "M8.5 8v2.5M12 7.5v5M15.5 9v2.5"});
}

void ScreensaverScreenModel::setImageFolder(const QString &folder) {
    if (imageFolder_ != folder) {
        imageFolder_ = folder;
        emit changed();
    }
}

bool ScreensaverScreenModel::available() const {
    return state() != nullptr && state()->isAvailable();
}

QVariantList ScreensaverScreenModel::tiles() const {
    QVariantList list;
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        const std::optional<QString> image = ScreensaverStyleImage::imageName(style, imageFolder_);
        list.append(
            QVariantMap{{QStringLiteral("style"), style.rawValue()},
                        {QStringLiteral("title"), style.title()},
                        {QStringLiteral("image"), image ? ScreensaverStyleImage::url(*image) : QString()},
                        {QStringLiteral("selected"), state() != nullptr && state()->style() == style},
                        {QStringLiteral("accessibleName"), style.title() + QStringLiteral(". ") + style.summary()}});
    }
    return list;
}

QString ScreensaverScreenModel::rowTitle() const {
    if (!available()) {
        return QStringLiteral("Not in this build");
    }
    return state()->style().title();
}

QString ScreensaverScreenModel::rowDetail() const {
    if (!available()) {
        return QStringLiteral("The screensaver isn't included in this build, so there's nothing to install.");
    }
    return state()->style().summary();
}

QString ScreensaverScreenModel::installNote() const {
    if (!available()) {
        return {};
    }
    if (state()->installed()) {
        return QStringLiteral("Installed. Continuing switches it to this design.");
    }
    return QStringLiteral("Installing copies it to your screensavers folder, then opens the Screensaver settings so "
                          "you can pick it.");
}

void ScreensaverScreenModel::choose(const QString &raw) {
    const std::optional<ScreensaverStyle> style = ScreensaverStyle::fromRawValue(raw);
    if (available() && style) {
        state()->setStyle(*style);
    }
}

} // namespace tarnwick

#include "moc_ScreensaverScreenModel.cpp"
