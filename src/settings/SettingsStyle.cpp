/*
 * Turns the state of settings controls into colours, colour names, opacities, initials and picture
 * URLs. The colour functions mostly return names for the view to resolve, not colours. The sprite
 * functions look up the picture files and choose a frame from the time passed in, so no animation
 * state is kept here.
 */
#include "SettingsStyle.h"

#include "settings/SettingsTab.h"
#include "ui/kit/GlyphPaths.h"

#include <QFile>
#include <QUrl>

#include <cmath>

namespace tarnwick {

namespace {

// Gives an empty string for a missing file, which lets callers leave that frame out. A resource
// path such as ":/a/b.png" becomes "qrc:/a/b.png", while a path on disk becomes a file URL.
QString frameUrl(const QString &folder, const QString &name) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QFile::exists(path)) {
        return {};
    }
    return path.startsWith(QLatin1Char(':')) ? QStringLiteral("qrc") + path : QUrl::fromLocalFile(path).toString();
}

const QString artFolder = QStringLiteral(":/Tarnwick/Settings/art");

} // namespace

bool SettingsStyle::tabSelected(const QString &tabName, const QString &selectionName) {
    if (tabName == selectionName) {
        return true;
    }
    // The same rule as in SettingsSidebarPages::isSelected, here on raw names; a change to one
    // belongs in the other too.
    return tabName == SettingsTab::about.rawValue() &&
           (selectionName == SettingsTab::diagnostics.rawValue() || selectionName == SettingsTab::logs.rawValue());
}

// The heading is left out only when the section is embedded and a non-empty page heading already
// says the same.
bool SettingsStyle::sectionHeadingShown(bool embedded, const QString &pageHeading, const QString &title) {
    return !embedded || pageHeading.isEmpty() || pageHeading != title;
}

QColor SettingsStyle::pillFill(bool prominent, bool hovering, const QColor &buttonFill, const QColor &tray,
                               const QColor &page) {
    if (prominent) {
        return buttonFill;
    }
    return hovering ? tray : page;
}

// A prominent pill keeps its fill colour under the pointer, so this slight fade is its hover sign;
// other pills change colour in pillFill instead.
double SettingsStyle::pillFillOpacity(bool prominent, bool hovering) {
    return prominent && hovering ? 0.85 : 1.0;
}

QString SettingsStyle::disconnectTextColour(bool hovering) {
    return hovering ? QStringLiteral("danger") : QStringLiteral("ink");
}

QString SettingsStyle::disconnectFillColour(bool hovering) {
    return hovering ? QStringLiteral("dangerTint") : QStringLiteral("surface");
}

// The tone arrives as a plain int, so an unknown value falls back to the neutral colour, as in
// chipFillColour.
QString SettingsStyle::chipTextColour(int tone) {
    switch (tone) {
    case Brand:
        return QStringLiteral("accentText");
    case Success:
        return QStringLiteral("good");
    default:
        return QStringLiteral("secondaryText");
    }
}

QString SettingsStyle::chipFillColour(int tone) {
    switch (tone) {
    case Brand:
        return QStringLiteral("accentTint");
    case Success:
        return QStringLiteral("goodTint");
    default:
        return QStringLiteral("surface");
    }
}

QString SettingsStyle::idleFrame() {
    // The files are looked up on the first call only, and the result is kept for the rest of the
    // run.
    static const QString frame = idleFrameIn(artFolder);
    return frame;
}

QStringList SettingsStyle::walkFrames() {
    static const QStringList frames = walkFramesIn(artFolder);
    return frames;
}

QString SettingsStyle::idleFrameIn(const QString &folder) {
    return frameUrl(folder, QStringLiteral("pemble-idle"));
}

// A missing frame is skipped without leaving a gap, so the list holds between 0 and 4 URLs and its
// size is the count to animate with.
QStringList SettingsStyle::walkFramesIn(const QString &folder) {
    QStringList frames;
    for (int n = 1; n <= 4; ++n) {
        const QString url = frameUrl(folder, QStringLiteral("pemble-walk-%1").arg(n));
        if (!url.isEmpty()) {
            frames.append(url);
        }
    }
    return frames;
}

int SettingsStyle::walkFrameIndex(double time, int count) {
    // A count of 0 would make fmod return NaN, and converting a NaN to int is undefined.
    if (count <= 0 || !std::isfinite(time)) {
        return 0;
    }
    // Each frame lasts 0.14 seconds. With 4 frames, time 0.5 is in period 3 and gives index 3;
    // time 0.6 is in period 4 and wraps to 0.
    const double periods = std::floor(time / 0.14);
    const double index = std::fmod(periods, static_cast<double>(count));
    // fmod keeps the sign of its first argument, so negative times need the shift: time -0.1 is
    // period -1, which becomes index 3.
    return static_cast<int>(index < 0 ? index + count : index);
}

QString SettingsStyle::spriteFrame(bool walking, bool reduceMotion, double time, const QString &idle,
                                   const QStringList &walk) {
    if (spriteWalks(walking, reduceMotion, static_cast<int>(walk.size()))) {
        return walk.at(walkFrameIndex(time, static_cast<int>(walk.size())));
    }
    return idle;
}

QString SettingsStyle::checkPath() {
    return QString::fromLatin1(GlyphPaths::checkMark);
}

QString SettingsStyle::warningPath() {
    return QString::fromLatin1(GlyphPaths::warning);
}

// Two or more words give the first letters of the first two, so "Claude Code" becomes "CC"; a
// single word gives its first two letters, so "Codex" becomes "CO".
QString SettingsStyle::toolInitials(const QString &name) {
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    if (words.size() >= 2) {
        for (int index = 0; index < 2; ++index) {
            if (!words.at(index).isEmpty()) {
                initials += words.at(index).at(0);
            }
        }
    } else {
        initials = name.left(2);
    }
    return initials.toUpper();
}

} // namespace tarnwick

#include "moc_SettingsStyle.cpp"
