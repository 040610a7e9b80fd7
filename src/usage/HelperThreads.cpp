/*
 * Keeps one process-wide pool, built when helperThreadPool() is first called.
 */
#include "usage/HelperThreads.h"

namespace tarnwick {

QThreadPool &helperThreadPool() {
    static QThreadPool pool;
    return pool;
}

} // namespace tarnwick
