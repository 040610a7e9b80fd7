/*
 * Hands out one never-freed "C" locale, built thread-safely on first use, and can reset the
 * process's LC_NUMERIC.
 */
#include "platform/CNumberLocale.h"

#include <clocale>

namespace tarnwick::platform {

locale_t CNumberLocale::handle() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

void CNumberLocale::adoptForProcess() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace tarnwick::platform
