#pragma once

#include <QProcessEnvironment>

namespace tarnwick::test {

// For a test that runs the built app under the sanitizers: allocations record whole stacks, so the app's own
// suppressions (Qt's textures left to a render context at exit) can match them.
inline void recordWholeStacks(QProcessEnvironment &environment) {
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), options.isEmpty()
                                                           ? QStringLiteral("fast_unwind_on_malloc=0")
                                                           : options + QStringLiteral(":fast_unwind_on_malloc=0"));
}

} // namespace tarnwick::test
