#include "quota/OutputTail.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tarnwick {

namespace {

bool isHorizontalSpace(QChar character) {
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QString trimHorizontalSpace(const QString &line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line.at(begin))) {
        ++begin;
    }
    while (end > begin && isHorizontalSpace(line.at(end - 1))) {
        --end;
    }
    return line.mid(begin, end - begin);
}

} // namespace

QString outputTail(const QByteArray &output, int limit) {
    const qsizetype characters = std::max(0, limit);
    const qsizetype keptBytes = characters * 4;
    const QByteArray tail = output.size() > keptBytes ? output.right(keptBytes) : output;

    // Line feed, carriage return (alone or before a line feed), vertical tab, form feed, NEL, LS and PS.
    static const QRegularExpression lineBreaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\f\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (const QString &piece : QString::fromUtf8(tail).split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = trimHorizontalSpace(piece);
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    const QString joined = lines.join(QStringLiteral(" | "));
    if (joined.isEmpty()) {
        return QStringLiteral("(none)");
    }
    if (joined.size() <= characters) {
        return joined;
    }
    qsizetype start = joined.size() - characters;
    // Never begin with the second half of a surrogate pair.
    if (start < joined.size() && joined.at(start).isLowSurrogate()) {
        ++start;
    }
    return QStringLiteral("…") + joined.mid(start);
}

} // namespace tarnwick
