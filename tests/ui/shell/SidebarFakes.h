#pragma once

#include "disk/DiskMonitor.h"
#include "ui/shell/ShellPlace.h"

#include <ostream>

#include <vector>

namespace tarnwick {

// Test failures name a place ("cleanUp(history)") instead of its bytes.
inline void PrintTo(const ShellPlace &place, std::ostream *out) {
    *out << place.name().toStdString();
}

} // namespace tarnwick

namespace tarnwick::test {

// A disk monitor whose state the test sets, counting the refreshes asked of it.
class FakeDiskMonitor : public DiskMonitor {
public:
    std::vector<double> refreshes;

    void publish(bool busy, std::optional<QString> line, std::optional<QDateTime> scannedAt) {
        setBusy(busy);
        setStatusLine(std::move(line));
        setScannedAt(std::move(scannedAt));
    }

    QCoro::Task<> refresh(double maxAge) override {
        refreshes.push_back(maxAge);
        co_return;
    }
};

} // namespace tarnwick::test
