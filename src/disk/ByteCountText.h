#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace tarnwick {

// The one byte-count text of the application, in the file style: decimal units (1 KB is 1,000 bytes), "1 byte"
// or the count and " bytes" below 1,000, then whole KB, MB with one decimal, GB and larger with two, trailing
// zeros dropped, the figures grouped by the locale. A value that rounds up to 1,000 of a unit is written in the
// next one ("1 MB", never "1,000 KB").
struct ByteCountText {
    ByteCountText() = delete;

    enum class Form {
        // Zero is written "Zero KB": the disk monitor's own lines.
        wording,
        // Zero is written "0 KB": every size on the pages and in the popover.
        numeric,
    };

    static QString format(qint64 bytes, Form form = Form::wording, const QLocale &locale = QLocale());
    // The numeric form, the one sizes on the pages use.
    static QString numeric(qint64 bytes, const QLocale &locale = QLocale()) {
        return format(bytes, Form::numeric, locale);
    }
};

} // namespace tarnwick
