#pragma once

#include "disk/SpotlightGuard.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

// The four steps that walk the user through leaving folders out of the desktop's search (Settings > Search >
// Search Locations): open the settings, open the locations list, switch off the folder's location, close.
// The app changes no setting itself; "Done" on the last step hands back to the page, which has them counted
// again. Each step has a title, a line of help, one helping button (open the settings, or show the folders in
// the file manager) and Back / Next / Done.
class SpotlightWalkthroughModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the file indexing page")
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString header READ header NOTIFY stepChanged)
    Q_PROPERTY(QString groupTitles READ groupTitles CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY stepChanged)
    // Empty: no helping button on this step.
    Q_PROPERTY(QString helpTitle READ helpTitle NOTIFY stepChanged)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY stepChanged)
    // "Next", or "Done" on the last step: the default button.
    Q_PROPERTY(QString forwardTitle READ forwardTitle NOTIFY stepChanged)
    Q_PROPERTY(QString sceneFolder READ sceneFolder CONSTANT)

public:
    struct Step {
        QString title;
        QString detail;
        bool operator==(const Step &) const = default;
    };

    explicit SpotlightWalkthroughModel(QList<SpotlightGuard::Folder> folders, QObject *parent = nullptr);

    // The four steps for `groups` folder groups: the one-group forms for exactly one, else the others.
    static QList<Step> steps(qsizetype groups);
    static QString helpTitle(int step, qsizetype groups);
    // "Step 1 of 4".
    static QString header(int step);
    // The last component of the first group's first path; "Code" without groups.
    static QString sceneFolder(const QList<SpotlightGuard::Folder> &folders);
    // Every group's paths, groups in order.
    static QStringList allPaths(const QList<SpotlightGuard::Folder> &folders);

    int step() const { return step_; }
    static constexpr int stepCount() { return 4; }
    QString header() const { return header(step_); }
    QString groupTitles() const;
    QString title() const { return steps(folders_.size()).at(step_).title; }
    QString detail() const { return steps(folders_.size()).at(step_).detail; }
    QString helpTitle() const { return helpTitle(step_, folders_.size()); }
    bool hasBack() const { return step_ > 0; }
    QString forwardTitle() const;
    QString sceneFolder() const { return sceneFolder(folders_); }
    const QList<SpotlightGuard::Folder> &folders() const { return folders_; }

    Q_INVOKABLE void back();
    // Next on the first three steps, Done on the last.
    Q_INVOKABLE void forward();
    Q_INVOKABLE void help();

    // Where the helping buttons go; the page hands in its own.
    std::function<void()> openSettings;
    std::function<void(const QStringList &)> reveal;

signals:
    void stepChanged();
    void done();

private:
    QList<SpotlightGuard::Folder> folders_;
    int step_ = 0;
};

} // namespace tarnwick
