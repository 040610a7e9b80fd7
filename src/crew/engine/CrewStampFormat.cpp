#include "crew/engine/CrewStampFormat.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <mutex>

namespace tarnwick {

struct CrewStampFormat::Formatter {
    std::mutex lock;
    std::unique_ptr<icu::SimpleDateFormat> icu;
};

CrewStampFormat::CrewStampFormat(const char16_t *pattern)
    : formatter_(std::make_unique<Formatter>()) {
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
        return;
    }
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    format->setLenient(false);
    formatter_->icu = std::move(format);
}

CrewStampFormat::~CrewStampFormat() = default;

const CrewStampFormat &CrewStampFormat::versions() {
    static const CrewStampFormat format(u"yyyyMMdd'T'HHmmss.SSS'Z'");
    return format;
}

const CrewStampFormat &CrewStampFormat::digests() {
    static const CrewStampFormat format(u"yyyyMMdd'T'HHmmss'Z'");
    return format;
}

QString CrewStampFormat::format(const QDateTime &date) const {
    const std::lock_guard<std::mutex> guard(formatter_->lock);
    if (!formatter_->icu) {
        return QString();
    }
    icu::UnicodeString text;
    formatter_->icu->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

std::optional<QDateTime> CrewStampFormat::parse(const QString &text) const {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    UDate parsed = 0;
    icu::UnicodeString again;
    {
        const std::lock_guard<std::mutex> guard(formatter_->lock);
        if (!formatter_->icu) {
            return std::nullopt;
        }
        icu::ParsePosition position(0);
        parsed = formatter_->icu->parse(source, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) {
            return std::nullopt;
        }
        formatter_->icu->format(parsed, again);
    }
    // No leniency: only the stamp's own form reads (fixed widths, ASCII digits), so writing the date back
    // must give the same text.
    if (again != source || !std::isfinite(parsed)) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(parsed), Qt::UTC);
}

} // namespace tarnwick
