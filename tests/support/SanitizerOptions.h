#pragma once

#include <QProcessEnvironment>

namespace tarnwick::test {

// For a test that runs the built app under the sanitizers and reads how it ends: allocations record their stacks
// through Qt's libraries, which keep no frame pointers, so that the app's own suppressions (Qt's textures left to a
// render context at exit, see main.cpp) can match them. Twelve frames: the suppressed functions lie six deep from
// the allocation (at five the check fails on them), and each frame more costs every allocation of the run its
// unwinding (one quit test: 62 s of processor time at the default of 30, 35 s at 12).
inline void recordAllocationStacks(QProcessEnvironment &environment) {
    const QString stacks = QStringLiteral("fast_unwind_on_malloc=0:malloc_context_size=12");
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), options.isEmpty() ? stacks : options + u':' + stacks);
}

} // namespace tarnwick::test
