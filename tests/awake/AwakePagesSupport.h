#pragma once

// Fixtures of the Awake pages' tests: dates in UTC, calendars in a named zone, sessions, and a model whose
// engine only records the intents it is sent.

#include "awake/AwakeHold.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeSession.h"

#include <QDateTime>
#include <QList>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tarnwick::test {

inline QDateTime utc(const char *text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs);
}

inline std::shared_ptr<const icu::Calendar> calendarIn(const char *zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_shared<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale("en_US"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

inline AwakeSession session(const char *id, AwakeSession::State state, const QDateTime &since,
                            std::optional<QDateTime> lastToken = std::nullopt, bool ignored = false,
                            AwakeSession::Tool tool = AwakeSession::Tool::claude) {
    AwakeSession s;
    s.id = QString::fromLatin1(id);
    s.tool = tool;
    s.project = QStringLiteral("project-") + s.id.section(QLatin1Char('/'), -1);
    s.state = state;
    s.doing = QStringLiteral("Running a command");
    s.since = since;
    s.lastToken = std::move(lastToken);
    s.ignored = ignored;
    return s;
}

// An AwakeModel whose engine keeps the intents without acting on them.
struct RecordingModel {
    explicit RecordingModel(bool lidAvailable = true, bool detectsWaiting = true)
        : model(lidAvailable, detectsWaiting) {
        model.setPerform([this](const AwakeIntent &intent) { intents.append(intent); });
    }
    AwakeModel model;
    QList<AwakeIntent> intents;
};

} // namespace tarnwick::test
