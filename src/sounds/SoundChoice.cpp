/*
 * Names sounds, orders them and works out which ones a random cue may draw from. The pool starts
 * from a choice's key, cuts its trailing number off to get a family stem, collects the candidates
 * with an equal stem, and sorts them through the same ICU comparison that other code can call
 * directly. The collator behind that comparison is per-thread state, built at the first comparison
 * on a thread.
 */
#include "sounds/SoundChoice.h"

#include "sounds/SoundPack.h"

#include <QRegularExpression>

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

namespace tarnwick {

namespace {

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};

// One collator per thread (ICU collators are not to be shared between threads while in use): the root
// locale at secondary strength (case is ignored, accents are not) with numeric ordering of digit runs.
UCollator *fileManagerCollator() {
    thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open("", &status));
        // A failed open is remembered as null for the rest of the thread's life, so later
        // comparisons there use Qt's plain case-insensitive order.
        if (U_FAILURE(status)) {
            return std::unique_ptr<UCollator, CollatorCloser>();
        }
        ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setStrength(made.get(), UCOL_SECONDARY);
        return made;
    }();
    return collator.get();
}

} // namespace

int compareLikeFileManager(const QString &a, const QString &b) {
    UCollator *collator = fileManagerCollator();
    if (collator == nullptr) {
        return QString::compare(a, b, Qt::CaseInsensitive);
    }
    const UCollationResult result =
        ucol_strcoll(collator, reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                     reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

QString SoundChoice::title() const {
    switch (kind) {
    case Kind::pemble:
        for (const SoundPack::Group &group : SoundPack::catalog()) {
            if (const auto label = SoundPack::label(value, group)) {
                return *label;
            }
        }
        return value;
    case Kind::system:
        return value;
    case Kind::custom:
        break;
    }
    return key();
}

QString SoundChoice::key() const {
    switch (kind) {
    case Kind::pemble:
        return value;
    case Kind::system:
        return QString();
    case Kind::custom:
        break;
    }
    // Only the last dot counts: "a.b.wav" gives "a.b", and ".wav" gives the empty text.
    const qsizetype dot = value.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? value : value.left(dot);
}

std::optional<QString> SoundChoice::variantStem(const QString &text) {
    // "ding-12" matches from the "-", leaving "ding"; "ding--2" leaves "ding-", since one
    // separator at most is taken.
    static const QRegularExpression trailingNumber(QStringLiteral("[-_ ]?\\d+$"));
    const QRegularExpressionMatch match = trailingNumber.match(text);
    if (!match.hasMatch() || match.capturedStart() == 0) {
        return std::nullopt;
    }
    return text.left(match.capturedStart());
}

bool SoundChoice::precedes(const SoundChoice &a, const SoundChoice &b) {
    return compareLikeFileManager(a.key(), b.key()) < 0;
}

std::vector<SoundChoice> SoundChoice::randomPool(const std::vector<SoundChoice> &customSounds) const {
    if (kind == Kind::system) {
        return {*this};
    }
    const std::optional<QString> stem = variantStem(key());
    if (!stem) {
        return {*this};
    }
    std::vector<SoundChoice> kept;
    const auto consider = [&](const SoundChoice &candidate) {
        if (candidate.kind == Kind::system) {
            return;
        }
        // The stem is known to hold a value here, so a candidate without a number never matches.
        // Unlike the sort, this test minds case: "Ding-1" and "ding-2" are no siblings.
        if (variantStem(candidate.key()) == stem) {
            kept.push_back(candidate);
        }
    };
    if (kind == Kind::pemble) {
        for (const SoundPack::Group &group : SoundPack::catalog()) {
            for (const SoundPack::Sound &sound : group.sounds) {
                consider(SoundChoice::pemble(sound.id));
            }
        }
    } else {
        for (const SoundChoice &candidate : customSounds) {
            consider(candidate);
        }
    }
    // Stable, so files with equal keys, such as "ding-1.mp3" and "ding-1.wav", keep the order in
    // which they were listed.
    std::stable_sort(kept.begin(), kept.end(), &SoundChoice::precedes);
    if (kept.size() >= 2 && std::find(kept.begin(), kept.end(), *this) != kept.end()) {
        return kept;
    }
    return {*this};
}

} // namespace tarnwick
