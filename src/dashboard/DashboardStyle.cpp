/*
 * Answers what the board components ask from QML and keeps no state, so the calls need no order.
 * Sizes and outlines are worked out in DashboardArt, wording in DashboardView, DashboardDecode and
 * DashboardRank; the code here forwards to them and turns structs, optionals and vectors into
 * maps, lists and plain numbers that QML can read. In the other direction it settles QVariant
 * arguments, where QML may pass undefined or null, before handing them on.
 */
#include "dashboard/DashboardStyle.h"

#include "dashboard/DashboardArt.h"
#include "dashboard/DashboardDecode.h"
#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardView.h"

#include "LanternSwitchModel.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

// Takes its value from the same springFor arguments as barDamping; change both together, or the
// pair no longer describes one motion.
double DashboardStyle::barSpring() {
    return LanternSwitchModel::springFor(0.5, 0.86).spring;
}

double DashboardStyle::barDamping() {
    return LanternSwitchModel::springFor(0.5, 0.86).damping;
}

QString DashboardStyle::tileName(const QString &title, const QVariant &summary) {
    DashboardView::Tile tile;
    tile.title = title;
    // An undefined value from QML arrives as an invalid QVariant. The summary then stays unset,
    // and spokenName returns the title without a colon.
    if (summary.isValid() && !summary.isNull() && !summary.toString().isEmpty()) {
        tile.summary = summary.toString();
    }
    return tile.spokenName();
}

QString DashboardStyle::boardsQuietText(const QString &state, const QString &signedOut) {
    if (state == QLatin1String("loading")) {
        return {};
    }
    if (state == QLatin1String("unavailable")) {
        return outOfReach();
    }
    // Signed out, and ready too: pages show their own content while the boards are loaded.
    return signedOut;
}

QVariantList DashboardStyle::figureRuns(const QString &value) {
    QVariantList runs;
    for (const DashboardDecode::FigureRun &run : DashboardDecode::figureRuns(value)) {
        runs.append(QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("figure"), run.figure}});
    }
    return runs;
}

double DashboardStyle::figureScale(double natural, double available) {
    // The negated tests also catch NaN, which gives 1. A width of 200 in a space of 150 gives
    // 0.75; in a space of 80 it would be 0.4 and is held at 0.55.
    if (!(natural > 0) || !(available < natural)) {
        return 1;
    }
    return std::max(0.55, available / natural);
}

QVariantMap DashboardStyle::streak(qint64 current, qint64 longest) {
    const DashboardArt::Streak streak = DashboardArt::streak(current, longest);
    return {{QStringLiteral("cells"), streak.cells},
            {QStringLiteral("filled"), streak.filled},
            {QStringLiteral("record"), streak.record.value_or(-1)}};
}

double DashboardStyle::bestBarWidth(double width, double share) {
    return DashboardArt::bestBarWidth(width, share);
}

QString DashboardStyle::bestRowName(const QString &label, const QString &today, const QString &best, bool beaten) {
    return label + QStringLiteral(": ") + today +
           (beaten ? QStringLiteral(", a new best") : QStringLiteral(" of your best ") + best);
}

double DashboardStyle::raceBarWidth(double width, double fraction) {
    return DashboardArt::raceBarWidth(width, fraction);
}

QString DashboardStyle::raceValue(double value, const QString &metric) {
    return DashboardView::valueText(value, metric);
}

QString DashboardStyle::raceRowName(qint64 rank, const QString &name, bool isYou, double value, const QString &metric) {
    // Uses DashboardDecode's text, which names the unit, unlike raceValue: rank 3 with 2 prs reads
    // "3, you, 2 PRs".
    return QString::number(rank) + QStringLiteral(", ") + (isYou ? QStringLiteral("you") : name) +
           QStringLiteral(", ") + DashboardDecode::valueText(value, metric);
}

double DashboardStyle::rankBarWidth(double width, double percentile) {
    return DashboardArt::rankBarWidth(width, percentile);
}

QString DashboardStyle::rankTitle(const QString &metric) {
    return DashboardRank::title(metric);
}

QString DashboardStyle::rankRowName(const QString &metric, qint64 rank, const QString &detail) {
    return DashboardRank::title(metric) + QStringLiteral(": number ") + QString::number(rank) + QStringLiteral(", ") +
           detail;
}

double DashboardStyle::podiumHeight(qint64 place) {
    return DashboardArt::podiumHeight(place);
}

qint64 DashboardStyle::podiumPlace(const QVariant &rank) {
    if (!rank.isValid() || rank.isNull()) {
        return 0;
    }
    bool ok = false;
    const double value = rank.toDouble(&ok);
    // Text that is no number, NaN and infinity all become 0, so wholeNumber gets only finite
    // values here.
    return ok && std::isfinite(value) ? DashboardDecode::wholeNumber(value) : 0;
}

bool DashboardStyle::podiumMarker(const QVariant &rank) {
    const qint64 place = podiumPlace(rank);
    // Zero and negative places count as no place.
    return DashboardArt::podiumMarker(place > 0 ? std::optional<qint64>(place) : std::nullopt);
}

QString DashboardStyle::starPath(double width, double height) {
    QString path;
    const std::vector<QPointF> vertices = DashboardArt::starVertices(QRectF(0, 0, width, height));
    for (size_t k = 0; k < vertices.size(); ++k) {
        // QString::number writes a point as the decimal sign in any locale, as SVG path data
        // requires.
        path += (k == 0 ? QStringLiteral("M ") : QStringLiteral(" L ")) + QString::number(vertices[k].x(), 'f', 3) +
                QLatin1Char(' ') + QString::number(vertices[k].y(), 'f', 3);
    }
    return path + QStringLiteral(" Z");
}

} // namespace tarnwick

#include "moc_DashboardStyle.cpp"
