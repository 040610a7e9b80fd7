#include "LanternTextFit.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Rounding in the text engine can make a line a hair wider than the width it was laid out in.
constexpr double widthTolerance = 0.5;
// The search stops when the answer is known to within this fraction of the size.
constexpr double scalePrecision = 0.005;

bool fits(const QString &text, const QFont &font, double width, int maxLines, double scale) {
    const LanternTextFit::Layout result = LanternTextFit::layout(text, LanternTextFit::scaled(font, scale), width);
    return !result.overflows && result.lines <= maxLines;
}

} // namespace

LanternTextFit::Layout LanternTextFit::layout(const QString &text, const QFont &font, double width) {
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout textLayout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    textLayout.setTextOption(option);
    Layout result;
    textLayout.beginLayout();
    for (;;) {
        QTextLine line = textLayout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        ++result.lines;
        if (line.naturalTextWidth() > width + widthTolerance) {
            result.overflows = true;
        }
    }
    textLayout.endLayout();
    return result;
}

QFont LanternTextFit::scaled(const QFont &font, double scale) {
    QFont result = font;
    if (font.pointSizeF() > 0) {
        result.setPointSizeF(font.pointSizeF() * scale);
    } else if (font.pixelSize() > 0) {
        result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    }
    if (font.letterSpacingType() == QFont::AbsoluteSpacing) {
        result.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * scale);
    }
    return result;
}

double LanternTextFit::fittedScale(const QString &text, const QFont &font, double width, int maxLines,
                                   double minimumScale) {
    if (text.isEmpty() || !std::isfinite(width) || width <= 0.0) {
        return 1.0;
    }
    const double lowest = std::isfinite(minimumScale) ? std::clamp(minimumScale, 0.01, 1.0) : 1.0;
    const int lines = std::max(1, maxLines);
    if (fits(text, font, width, lines, 1.0)) {
        return 1.0;
    }
    if (!fits(text, font, width, lines, lowest)) {
        return lowest;
    }
    // Fitting gets no harder as the font shrinks: look for the largest scale that still fits.
    double low = lowest;
    double high = 1.0;
    while (high - low > scalePrecision) {
        const double middle = (low + high) / 2.0;
        if (fits(text, font, width, lines, middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace tarnwick

#include "moc_LanternTextFit.cpp"
