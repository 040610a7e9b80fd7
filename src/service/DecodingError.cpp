#include "service/DecodingError.h"

namespace tarnwick {

DecodingError::DecodingError(Kind kind, QString path, QString detail)
    : kind_(kind)
    , path_(std::move(path))
    , detail_(std::move(detail))
    , what_(userText().toStdString()) {}

QString DecodingError::userText() const {
    const QString where = path_.isEmpty() ? QStringLiteral("the top level") : path_;
    switch (kind_) {
    case Kind::invalidJson:
        return QStringLiteral("The reply is not valid JSON: ") + detail_;
    case Kind::missingKey:
        return QStringLiteral("Missing key at ") + where;
    case Kind::nullValue:
        return QStringLiteral("Null where a value is required at ") + where;
    case Kind::wrongType:
        return QStringLiteral("Wrong type at ") + where + QStringLiteral(": expected ") + detail_;
    case Kind::numberOutOfRange:
        return QStringLiteral("Number out of range at ") + where;
    case Kind::tooLarge:
        return QStringLiteral("The reply is too large: ") + detail_;
    case Kind::notANumber:
        return QStringLiteral("Not a number at ") + where;
    }
    return where;
}

DecodingError DecodingError::insideKey(const QString &key) const {
    if (path_.isEmpty())
        return withPath(key);
    if (path_.startsWith(QLatin1Char('[')))
        return withPath(key + path_);
    return withPath(key + QLatin1Char('.') + path_);
}

DecodingError DecodingError::insideIndex(std::size_t index) const {
    const QString step = QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    if (path_.isEmpty() || path_.startsWith(QLatin1Char('[')))
        return withPath(step + path_);
    return withPath(step + QLatin1Char('.') + path_);
}

DecodingError DecodingError::withPath(QString path) const {
    return DecodingError(kind_, std::move(path), detail_);
}

} // namespace tarnwick
