#include "QtMessageGuard.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QtGlobal>

#include <cstdio>
#include <map>

namespace tarnwick::test {

namespace {

struct Allowance {
    QRegularExpression pattern;
    int matched = 0;
};

QMutex mutex;
QList<QRegularExpression> alwaysAllowed;
std::map<int, Allowance> scoped;
int nextId = 1;
QStringList seen;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const QByteArray local = message.toLocal8Bit();
    if (type == QtDebugMsg || type == QtInfoMsg) {
        std::fprintf(stderr, "%s\n", local.constData());
        return;
    }
    bool allowed = false;
    {
        QMutexLocker lock(&mutex);
        seen.append(message);
        for (auto &[id, allowance] : scoped) {
            if (allowance.pattern.match(message).hasMatch()) {
                ++allowance.matched;
                allowed = true;
            }
        }
        for (const auto &pattern : std::as_const(alwaysAllowed)) {
            if (!allowed && pattern.match(message).hasMatch()) {
                allowed = true;
            }
        }
    }
    if (allowed) {
        std::fprintf(stderr, "[allowed Qt message] %s\n", local.constData());
        return;
    }
    std::fprintf(stderr, "[unexpected Qt message] %s (%s:%d)\n", local.constData(), context.file ? context.file : "?",
                 context.line);
    ADD_FAILURE() << "Unexpected Qt message: " << local.constData();
    if (type == QtFatalMsg) {
        std::abort();
    }
}

} // namespace

void QtMessageGuard::install() {
    // Noise of the offscreen platform and the font set-up of minimal machines, never of our code.
    allowAlways(QStringLiteral("^This plugin does not support propagateSizeHints\\(\\)"));
    allowAlways(QStringLiteral("^This plugin does not support raise\\(\\)"));
    allowAlways(QStringLiteral("^This plugin does not support grabbing the keyboard"));
    allowAlways(QStringLiteral("^QFont::fromString: Invalid description"));
    // A reply Qt has just marked failed, not yet finished, when its owner goes: the owner's abort finishes it at
    // once (its wait resumes) and Qt complains that the error was set twice. The outcome is the same.
    allowAlways(
        QStringLiteral("^QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once"));
    qInstallMessageHandler(handler);
}

void QtMessageGuard::allowAlways(const QString &pattern) {
    QMutexLocker lock(&mutex);
    alwaysAllowed.append(QRegularExpression(pattern));
}

bool QtMessageGuard::isAllowed(const QString &message) {
    QMutexLocker lock(&mutex);
    for (const auto &pattern : std::as_const(alwaysAllowed)) {
        if (pattern.match(message).hasMatch()) {
            return true;
        }
    }
    return false;
}

QStringList QtMessageGuard::warningsSeen() {
    QMutexLocker lock(&mutex);
    return seen;
}

ScopedQtMessageAllowance::ScopedQtMessageAllowance(const QString &pattern) {
    QMutexLocker lock(&mutex);
    id_ = nextId++;
    scoped[id_] = Allowance{QRegularExpression(pattern), 0};
}

ScopedQtMessageAllowance::~ScopedQtMessageAllowance() {
    QMutexLocker lock(&mutex);
    scoped.erase(id_);
}

int ScopedQtMessageAllowance::matched() const {
    QMutexLocker lock(&mutex);
    const auto found = scoped.find(id_);
    return found == scoped.end() ? 0 : found->second.matched;
}

} // namespace tarnwick::test
