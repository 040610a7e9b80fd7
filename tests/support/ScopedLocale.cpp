#include "ScopedLocale.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QProcess>

#include <unicode/locid.h>

#include <clocale>
#include <cstring>

namespace tarnwick::test {

namespace {

const QByteArray madeFolder = QByteArrayLiteral(TARNWICK_TEST_LOCALE_FOLDER);

// Makes the German locale in madeFolder unless it is there; the failure's text, or an empty one.
QString makeGermanLocale() {
    QProcess maker;
    maker.setProcessChannelMode(QProcess::MergedChannels);
    maker.start(QStringLiteral("/bin/sh"), {QStringLiteral(TARNWICK_TEST_LOCALE_MAKER), QFile::decodeName(madeFolder)});
    if (!maker.waitForFinished(-1)) {
        return maker.errorString();
    }
    if (maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0) {
        return QString::fromLocal8Bit(maker.readAll());
    }
    return {};
}

// Loads `name` as the process's locale, from the machine's own locales or else from the ones made here: whether
// it had to be made, or the failure's text. The C library reads LOCPATH at each setlocale, and a locale once
// loaded stays loaded after LOCPATH is put back.
struct Loaded {
    bool made = false;
    QString failure;
};

Loaded load(const char *name) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
        return {};
    }
    if (std::strcmp(name, ScopedLocale::german) != 0) {
        return {false, QStringLiteral("the locale %1 is not on this computer").arg(QLatin1String(name))};
    }
    if (const QString failure = makeGermanLocale(); !failure.isEmpty()) {
        return {false, QStringLiteral("the locale %1 could not be made: %2").arg(QLatin1String(name), failure)};
    }
    const ScopedEnvironment path("LOCPATH", madeFolder);
    if (std::setlocale(LC_ALL, name) == nullptr) {
        return {false, QStringLiteral("the locale %1 made in %2 does not load")
                           .arg(QLatin1String(name), QFile::decodeName(madeFolder))};
    }
    return {true, {}};
}

// Loads `name` and puts it in the environment as the user's session has it (LC_ALL and LANG, and LOCPATH where it
// had to be made), for the application and the programs the tests start. The failure's text, or an empty one.
QString putInEnvironment(const char *name) {
    const Loaded loaded = load(name);
    if (!loaded.failure.isEmpty()) {
        return loaded.failure;
    }
    if (loaded.made) {
        qputenv("LOCPATH", madeFolder);
    }
    qputenv("LC_ALL", name);
    qputenv("LANG", name);
    return {};
}

} // namespace

ScopedLocale::ScopedLocale(const char *name)
    : previous_(std::setlocale(LC_ALL, nullptr)) {
    if (const Loaded loaded = load(name); !loaded.failure.isEmpty()) {
        ADD_FAILURE() << loaded.failure.toStdString();
    }
}

ScopedLocale::~ScopedLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
}

QString ScopedLocale::takeRunLocale() {
    const QByteArray name = qgetenv("TARNWICK_TEST_LOCALE");
    if (name.isEmpty()) {
        return {};
    }
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const QString failure = putInEnvironment(name.constData());
    std::setlocale(LC_ALL, previous.c_str()); // the application takes it from the environment, as the app does
    return failure;
}

QString ScopedLocale::switchRunLocale(const char *name) {
    if (const QString failure = putInEnvironment(name); !failure.isEmpty()) {
        return failure;
    }
    std::setlocale(LC_ALL, "");
    // ICU took its default from the environment once, at its first use.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::createCanonical(name), status);
    if (U_FAILURE(status)) {
        return QStringLiteral("ICU takes no default locale %1: %2")
            .arg(QLatin1String(name), QLatin1String(u_errorName(status)));
    }
    pinRunFigures();
    return {};
}

void ScopedLocale::pinRunFigures() {
    // QLocale::c() leaves out the thousands separator; a session under the C locale writes it (482,316).
    QLocale figures = QLocale::c();
    figures.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(figures);
    std::setlocale(LC_MESSAGES, "C");
}

} // namespace tarnwick::test
