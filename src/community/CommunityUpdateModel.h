#pragma once

#include "community/CommunityRecords.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/LineDiff.h"
#include "crew/views/CommunityDiffRows.h"
#include "crew/team/TeamSnapshot.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

class CommunityCatalog;

// The update page of one crew member hired from the library: what an update would change in the installed
// agent file, and the update itself. The preview is built when the member's library entry changes (the page
// opens, the library is refreshed), never per frame. The crew section makes one per member. Main thread only.
class CommunityUpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The crew section makes the update page's model")
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString face READ face CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY previewChanged)
    Q_PROPERTY(QString note READ note NOTIFY previewChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    Q_PROPERTY(QString addedText READ addedText NOTIFY previewChanged)
    Q_PROPERTY(QString removedText READ removedText NOTIFY previewChanged)
    Q_PROPERTY(QString byline READ byline NOTIFY previewChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY previewChanged)
    Q_PROPERTY(QString newText READ newText NOTIFY previewChanged)
    Q_PROPERTY(bool showWhole READ showWhole WRITE setShowWhole NOTIFY showWholeChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(tarnwick::CommunityDiffRows *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // `library` null: no library at all (the member shows as no longer in it).
    CommunityUpdateModel(TeamMember member, CrewInstaller installer, CommunityCatalog *library,
                         QObject *parent = nullptr);
    ~CommunityUpdateModel() override;

    // Run after a successful update (the crew section rescans the team), then onClose.
    std::function<void()> onChange = {};
    std::function<void()> onClose = {};

    QString displayName() const { return member_.displayName(); }
    QString face() const;
    QString title() const;
    QString note() const;
    bool hasPreview() const { return libraryMember_.has_value(); }
    QString addedText() const;
    QString removedText() const;
    QString byline() const;
    QString updateTitle() const;
    QString newText() const { return newText_; }
    bool showWhole() const { return showWhole_; }
    void setShowWhole(bool showWhole);
    QString failure() const { return failure_; }
    CommunityDiffRows *rows() { return &rows_; }
    const std::optional<CommunityMember> &libraryMember() const { return libraryMember_; }
    // The model the preview was written for: the member's own, "opus" for none or an unknown one.
    CrewInstaller::Model model() const;
    static QVariantMap texts();

    // The whole file at `path` as UTF-8 text; none when it is not a readable regular file or not UTF-8.
    static std::optional<QString> readText(const QString &path);

    // Whether an update with `held` would write the installed file itself (links resolved).
    bool writesSameFile(const CommunityMember &held) const;

    // Installs the library's version; reports through failure(), onChange and onClose.
    Q_INVOKABLE void apply();
    Q_INVOKABLE void close();

signals:
    void previewChanged();
    void showWholeChanged();
    void failureChanged();

private:
    void rebuild();

    TeamMember member_;
    CrewInstaller installer_;
    QPointer<CommunityCatalog> library_;
    bool stale_ = false;
    std::optional<CommunityMember> libraryMember_;
    QString newText_;
    std::pair<qsizetype, qsizetype> counts_{0, 0};
    CommunityDiffRows rows_;
    bool showWhole_ = false;
    QString failure_;
};

} // namespace tarnwick
