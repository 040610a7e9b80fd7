#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// Shrinking a title to fit before it truncates: the largest font, between `minimumScale` of the given size
// and the size itself, at which `text` wraps at word boundaries into at most `maxLines` lines of `width`
// with no word sticking out. Letter spacing set in absolute units shrinks with the size. When even the
// smallest font does not fit, that smallest font is the answer and the text view truncates what is left.
// Line breaks in the text count as lines.
//
// From QML, through the `LanternTextFit` singleton:
//
//     font: LanternTextFit.fit(text, BrandFonts.sans(34, 800), width, 1, 0.8)
class LanternTextFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LanternTextFit(QObject *parent = nullptr)
        : QObject(parent) {}

    // The scale (minimumScale to 1) the font is drawn at. A width that is not positive, or no text, gives 1.
    static double fittedScale(const QString &text, const QFont &font, double width, int maxLines, double minimumScale);
    // `font` at `scale` of its size (point or pixel, whichever it is set in), its absolute letter spacing too.
    static QFont scaled(const QFont &font, double scale);
    // How many lines `text` takes in `width` with `font`, and whether a single word is wider than `width`.
    struct Layout {
        int lines = 0;
        bool overflows = false;
    };
    static Layout layout(const QString &text, const QFont &font, double width);

    // `font` with an absolute letter spacing (tracking) of `spacing`.
    Q_INVOKABLE QFont tracked(const QFont &font, double spacing) const {
        QFont result = font;
        result.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        return result;
    }
    Q_INVOKABLE QFont fit(const QString &text, const QFont &font, double width, int maxLines,
                          double minimumScale) const {
        return scaled(font, fittedScale(text, font, width, maxLines, minimumScale));
    }
};

} // namespace tarnwick
