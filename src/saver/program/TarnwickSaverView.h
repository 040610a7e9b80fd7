#pragma once

#include "ShowingWatch.h"

#include "saver/SaverStage.h"
#include "saver/ScreensaverSnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <ctime>
#include <optional>
#include <utility>

class QQuickItem;

namespace tarnwick {

// One view of the saver program: it owns a stage that fills its host item, reads the snapshot file when its
// modification time changes (looked at every fifth second), feeds the den's rate from the live events or the
// snapshot, and ticks the stage on a timer at its frame interval while the watch keeps it live.
class TarnwickSaverView : public QObject, public SaverInstance {
    Q_OBJECT

public:
    using FileTime = std::pair<qint64, long>; // st_mtim: seconds and nanoseconds

    TarnwickSaverView(ShowingWatch &watch, QQuickItem *host, bool preview, QString snapshotPath,
                      QObject *parent = nullptr);
    ~TarnwickSaverView() override;

    bool isPreview() const override { return preview_; }
    double created() const override { return created_; }
    bool isLive() const override { return live_; }
    void setLive(bool live) override;
    void liveEvent(qint64 tokens, const QString &source, const QString &kind) override;

    // The frame callback, on the timer at frameInterval().
    void animateOneFrame();
    // The host started drawing: begins a showing unless this is a preview, or a born-hidden process in its
    // first 5 s.
    void startAnimation();
    void reloadIfChanged();
    void everySecond();
    void applySnapshotToDen();

    double frameInterval() const;
    SaverStage *stage() const { return stage_; }
    const std::optional<ScreensaverSnapshot> &snapshot() const { return snapshot_; }
    qint64 seconds() const { return seconds_; }
    // Stops the frame timer, for the tests that step the view themselves.
    void stopTimer() { timer_.stop(); }

private:
    void resize();
    void fit();
    void log(const QString &line) const { watch_.environment().log(line); }
    double now() const { return watch_.environment().now(); }

    ShowingWatch &watch_;
    QQuickItem *host_;
    bool preview_;
    QString path_;
    SaverStage *stage_;
    std::optional<ScreensaverSnapshot> snapshot_;
    std::optional<FileTime> fileModified_;
    // False until the first look at the file, so that a file missing from the start still shows its design.
    bool fileLooked_ = false;
    qint64 ticks_ = 0;
    qint64 seconds_ = 0;
    double lastSecond_;
    bool loggedPresentation_ = false;
    bool live_ = false;
    double created_;
    bool loggedCost_ = false;
    QTimer timer_;
};

} // namespace tarnwick
