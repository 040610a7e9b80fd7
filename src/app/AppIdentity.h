#pragma once

#include <QString>

namespace tarnwick {

// The application's version and build, fixed when it was built.
class AppIdentity {
public:
    static QString appVersion(); // e.g. "0.1.0"; "0.0.0" when the build gave none
    static QString appBuild();   // e.g. "1"; "0" when the build gave none
    // What the build gave, empty when it gave none (the About page reads these).
    static QString builtVersion();
    static QString builtBuild();
    // "Tarnwick/<version> (<build>)": sent on every service request and written in the log header.
    static QString userAgent();
};

} // namespace tarnwick
