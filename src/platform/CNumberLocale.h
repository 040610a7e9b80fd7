#pragma once

#include <locale.h>

namespace tarnwick::platform {

// Numbers in the C library's "C" locale, whatever locale the process runs in. A Qt application takes every locale
// category from the environment when it is made, and under most European locales the C library then reads and
// writes 1.5 as "1,5": a text that other programs' files and the app's own formats never hold.
class CNumberLocale {
public:
    // The "C" locale for the C library's *_l functions (strtod_l and the like), whatever the process's or the
    // calling thread's locale is. Made once and kept, so any thread may use it.
    static locale_t handle();
    // Puts the process's LC_NUMERIC back to "C" and leaves every other category as it is (messages, dates and
    // collation stay the user's). Each program of ours calls it right after making its Qt application.
    static void adoptForProcess();
};

} // namespace tarnwick::platform
