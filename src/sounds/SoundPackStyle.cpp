/*
 * Supplies QML with what the pack tiles show: cover URLs, colours, accessibility texts and a
 * sample line for each pack. The sample comes from a chain: sampleMoment turns the pack's sounds
 * into lines with sampleLine, measures them with headlineWidth and picks one cue, which
 * sampleMomentName and sampleLineFor then report as a name or as text. Covers and text widths are
 * remembered in process-wide maps without locks.
 */
#include "SoundPackStyle.h"

#include "sounds/SoundChoice.h"
#include "ui/kit/BrandFonts.h"
#include "ui/kit/GlyphPaths.h"

#include <QFile>
#include <QFontMetricsF>
#include <QUrl>

#include <array>
#include <cmath>

namespace tarnwick {

SoundPackCovers::SoundPackCovers(QString folder)
    : folder_(std::move(folder)) {}

QString SoundPackCovers::coverUrl(const QString &packId) {
    const auto found = found_.constFind(packId);
    if (found != found_.constEnd()) {
        return *found;
    }
    const QString path = folder_ + QStringLiteral("/pack-") + packId + QStringLiteral(".png");
    // An id with a slash would lead to a path outside the plain "pack-<id>.png" names, so it is
    // refused before the disk is asked.
    if (packId.isEmpty() || packId.contains(QLatin1Char('/')) || !QFile::exists(path)) {
        return {};
    }
    // A resource folder starts with ":", so putting "qrc" in front yields a "qrc:/..." URL, which
    // SoundPackCoverImage turns back into a ":/..." path.
    const QString url =
        path.startsWith(QLatin1Char(':')) ? QStringLiteral("qrc") + path : QUrl::fromLocalFile(path).toString();
    found_.insert(packId, url);
    return url;
}

QVariantMap SoundPackStyle::packMap(const SoundPack &pack) {
    return {
        {QStringLiteral("id"), pack.id}, {QStringLiteral("name"), pack.name}, {QStringLiteral("detail"), pack.detail}};
}

QVariantList SoundPackStyle::packs() {
    QVariantList list;
    for (const SoundPack &pack : SoundPack::all()) {
        list.append(packMap(pack));
    }
    return list;
}

// The width is a double, so the division keeps its fraction: 100 gives 66.67 and then 67.
double SoundPackStyle::artHeight(double width) {
    return std::round(width * 2 / 3);
}

QString SoundPackStyle::coverUrl(const QString &packId) {
    static SoundPackCovers covers(QStringLiteral(":/Tarnwick/Sounds/art"));
    return covers.coverUrl(packId);
}

QColor SoundPackStyle::tileFill(bool showing, bool hovering, const QColor &page, const QColor &inset) {
    if (showing) {
        return page;
    }
    return hovering ? inset : QColor(Qt::transparent);
}

QString SoundPackStyle::tileAccessibleName(const QString &name, const QString &detail, bool inUse,
                                           const QString &inUseTitle) {
    if (inUse) {
        return name + QStringLiteral(" pack, ") + inUseTitle.toLower() + QStringLiteral(". ") + detail;
    }
    return name + QStringLiteral(" pack. ") + detail;
}

QString SoundPackStyle::coverAccessibleName(const QString &name, const QString &detail) {
    return name + QStringLiteral(" pack. ") + detail;
}

QString SoundPackStyle::playAccessibleName(const QString &name) {
    return QStringLiteral("Play a sample of the ") + name + QStringLiteral(" pack");
}

QString SoundPackStyle::coverNameColour(bool selected, bool hovering) {
    if (selected) {
        return QStringLiteral("accentText");
    }
    return hovering ? QStringLiteral("ink") : QStringLiteral("secondaryText");
}

QString SoundPackStyle::checkPath() {
    return QString::fromLatin1(GlyphPaths::checkMark);
}

QVariantMap SoundPackStyle::playShape() {
    const QString triangle = QString::fromLatin1(GlyphPaths::symbol("play.fill"));
    return {{QStringLiteral("outline"), triangle}, {QStringLiteral("accentFill"), triangle}};
}

// The variant number goes first, then the prefix that SoundPack::label puts before Pemble sounds;
// the two spellings of that prefix must match.
QString SoundPackStyle::sampleLine(const QString &soundId) {
    const QString title = SoundChoice::pemble(soundId).title();
    QString line = SoundChoice::variantStem(title).value_or(title);
    const QString prefix = QStringLiteral("Pemble: ");
    if (line.startsWith(prefix)) {
        line = line.mid(prefix.size());
    }
    // The empty check must come first, since back() needs at least one character. "Orders?" stays
    // as it is, while "Knock" becomes "Knock."
    if (line.isEmpty() || !QStringLiteral(".?!").contains(line.back())) {
        line += QLatin1Char('.');
    }
    return line;
}

double SoundPackStyle::headlineWidth(const QString &text) {
    // The text alone is the key, which holds only as long as the font below is the same for every
    // call.
    static QHash<QString, double> widths;
    const auto known = widths.constFind(text);
    if (known != widths.constEnd()) {
        return *known;
    }
    QFont font = BrandFonts::sans(46, 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.38);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    widths.insert(text, width);
    return width;
}

SoundCue SoundPackStyle::sampleMoment(const SoundPack &pack) {
    return sampleMoment(pack, [](const QString &text) { return headlineWidth(text); });
}

SoundCue SoundPackStyle::sampleMoment(const SoundPack &pack, const std::function<double(const QString &)> &width) {
    // This is the order of preference, not the cue order of a pack's ids, so cueIndex has to
    // translate each entry into a position in that list.
    static constexpr std::array<SoundCue, 5> order{SoundCue::needsPermission, SoundCue::finished, SoundCue::waiting,
                                                   SoundCue::sessionStart, SoundCue::planApproved};
    std::array<double, 5> widths{};
    for (size_t index = 0; index < order.size(); ++index) {
        const int position = cueIndex(order[index]);
        // A pack with too few ids is measured with an empty id here instead of reading past the
        // end of its list.
        const QString id = position < pack.ids.size() ? pack.ids.at(position) : QString();
        widths[index] = width(sampleLine(id));
        if (widths[index] <= 320) {
            return order[index];
        }
    }
    // Reached only when no line fits, so all five widths are filled in. The strict comparison
    // keeps the earlier moment on a tie: 400, 350, 330, 330, 500 picks the third, waiting.
    size_t best = 0;
    for (size_t index = 1; index < order.size(); ++index) {
        if (widths[index] < widths[best]) {
            best = index;
        }
    }
    return order[best];
}

QString SoundPackStyle::sampleMomentName(const QString &packId) {
    const SoundPack *pack = SoundPack::byId(packId);
    return pack ? rawValue(sampleMoment(*pack)) : QString();
}

QString SoundPackStyle::sampleLineFor(const QString &packId) {
    const SoundPack *pack = SoundPack::byId(packId);
    if (!pack) {
        return {};
    }
    // Uses the same choice as sampleMomentName, so the name and the line describe one moment. The
    // position is checked again because sampleMoment can choose a cue for which a short pack has
    // no id.
    const int position = cueIndex(sampleMoment(*pack));
    return position < pack->ids.size() ? sampleLine(pack->ids.at(position)) : QString();
}

} // namespace tarnwick

#include "moc_SoundPackStyle.cpp"
