/*
 * Lays out the done picture for QML from two inputs, the quiet minutes and the timeline width.
 * Each list getter builds the timeline and its layout again from those inputs and repacks one part
 * of it as maps, so no cached layout can go stale. The setters emit changed() on a real change,
 * after which the view reads all the parts again. Vertical positions come from a default
 * AwakeTimeline and do not follow the inputs.
 */
#include "awake/AwakeDonePictureModel.h"

#include "awake/AwakeTimeline.h"

#include <QVariantMap>

namespace tarnwick {

namespace {

// These strings are what the view receives in place of the enum, so a new fill needs a case here
// or it arrives as a null string.
QString fillName(AwakeTimeline::Fill fill) {
    switch (fill) {
    case AwakeTimeline::Fill::track:
        return QStringLiteral("track");
    case AwakeTimeline::Fill::accentSoft:
        return QStringLiteral("accentSoft");
    case AwakeTimeline::Fill::accent:
        return QStringLiteral("accent");
    }
    return {};
}

} // namespace

AwakeDonePictureModel::AwakeDonePictureModel(QObject *parent)
    : QObject(parent) {}

void AwakeDonePictureModel::setQuietMinutes(int minutes) {
    // The field starts at 10, so setting 10 on a new object emits nothing.
    if (minutes == quietMinutes_)
        return;
    quietMinutes_ = minutes;
    emit changed();
}

void AwakeDonePictureModel::setTimelineWidth(double width) {
    if (width == width_)
        return;
    width_ = width;
    emit changed();
}

QVariantList AwakeDonePictureModel::brackets() const {
    QVariantList list;
    // The width is 0 until the view sets it, so reads before that get a layout for a zero width.
    for (const auto &bracket : AwakeTimeline::donePicture(quietMinutes_).layout(width_).brackets) {
        list << QVariantMap{{"text", bracket.text}, {"x0", bracket.x0}, {"x1", bracket.x1}, {"centre", bracket.centre}};
    }
    return list;
}

QVariantList AwakeDonePictureModel::segments() const {
    QVariantList list;
    for (const auto &segment : AwakeTimeline::donePicture(quietMinutes_).layout(width_).segments) {
        // Positions and sizes are passed on as the layout gives them; only the fill changes form,
        // from enum to name.
        list << QVariantMap{{"fill", fillName(segment.fill)},
                            {"opacity", segment.opacity},
                            {"x", segment.x},
                            {"width", segment.width},
                            {"roundLeading", segment.roundLeading},
                            {"roundTrailing", segment.roundTrailing}};
    }
    return list;
}

QVariantList AwakeDonePictureModel::ticks() const {
    QVariantList list;
    for (const double x : AwakeTimeline::donePicture(quietMinutes_).layout(width_).ticks)
        list << x;
    return list;
}

QVariantList AwakeDonePictureModel::markers() const {
    QVariantList list;
    for (const auto &marker : AwakeTimeline::donePicture(quietMinutes_).layout(width_).markers)
        list << QVariantMap{{"x", marker.x}, {"width", marker.width}, {"opacity", marker.opacity}};
    return list;
}

QVariantList AwakeDonePictureModel::names() const {
    QVariantList list;
    for (const auto &name : AwakeTimeline::donePicture(quietMinutes_).layout(width_).names)
        list << QVariantMap{{"text", name.text}, {"x", name.x}, {"centred", name.centred}};
    return list;
}

QString AwakeDonePictureModel::quietNote() const {
    // The note belongs to the picture itself, so unlike the lists it needs no layout and no width.
    return AwakeTimeline::donePicture(quietMinutes_).quietNote;
}

QString AwakeDonePictureModel::accessibleText() const {
    // Calls the static overload, which takes the minutes as an argument and so also works without
    // an object.
    return accessibleText(quietMinutes_);
}

QString AwakeDonePictureModel::accessibleText(std::int64_t quietMinutes) {
    // With 10 quiet minutes the middle sentence reads "Then the computer waits 10 minutes and
    // sleeps." The number is inserted as given, with "minutes" fixed after it.
    return QStringLiteral("An agent is working from your prompt until its turn ends, even with no tokens for a long "
                          "time. ") +
           QStringLiteral("Then the computer waits ") + QString::number(quietMinutes) +
           QStringLiteral(" minutes and sleeps. A token in that time starts the wait again.");
}

QString AwakeDonePictureModel::legend() {
    return QStringLiteral("A silent turn is still work. A late token starts the wait again.");
}

QString AwakeDonePictureModel::tokenName() {
    return QStringLiteral("a token");
}

double AwakeDonePictureModel::bracketY() const {
    return AwakeTimeline().bracketY;
}

double AwakeDonePictureModel::barY() const {
    return AwakeTimeline().barY;
}

double AwakeDonePictureModel::barHeight() const {
    return AwakeTimeline().barHeight;
}

double AwakeDonePictureModel::namesY() const {
    return AwakeTimeline().namesY;
}

double AwakeDonePictureModel::timelineHeight() {
    return AwakeTimeline::height;
}

} // namespace tarnwick

#include "moc_AwakeDonePictureModel.cpp"
