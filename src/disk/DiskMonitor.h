#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tarnwick {

// The clean-up model: what the sidebar's footer and the clean-up pages read and ask to refresh. For now it holds
// the published state only; refresh() completes at once. Its scans publish through the protected setters.
class DiskMonitor : public QObject {
    Q_OBJECT
    // Invalid while no leftover scan has completed.
    Q_PROPERTY(QDateTime scannedAt READ scannedAtOrInvalid NOTIFY scannedAtChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY busyChanged)
    // Empty while the monitor is idle.
    Q_PROPERTY(QString statusLine READ statusLineOrEmpty NOTIFY statusLineChanged)

public:
    explicit DiskMonitor(QObject *parent = nullptr);
    ~DiskMonitor() override;

    // When the last leftover scan completed; none before the first.
    std::optional<QDateTime> scannedAt() const { return scannedAt_; }
    // True while the monitor refreshes or removes something.
    bool isBusy() const { return busy_; }
    // Nothing while the monitor is idle, else one short line of what it is doing.
    std::optional<QString> statusLine() const { return statusLine_; }

    // Rescans what is older than `maxAge` seconds. Reports nothing to the caller: progress and results show
    // through isBusy(), statusLine() and scannedAt(). Main thread.
    virtual QCoro::Task<> refresh(double maxAge);

    QDateTime scannedAtOrInvalid() const { return scannedAt_.value_or(QDateTime()); }
    QString statusLineOrEmpty() const { return statusLine_.value_or(QString()); }

signals:
    void scannedAtChanged();
    void busyChanged();
    void statusLineChanged();

protected:
    // Each announces its change only when the value differs.
    void setScannedAt(std::optional<QDateTime> date);
    void setBusy(bool busy);
    void setStatusLine(std::optional<QString> line);

private:
    std::optional<QDateTime> scannedAt_;
    bool busy_ = false;
    std::optional<QString> statusLine_;
};

} // namespace tarnwick
