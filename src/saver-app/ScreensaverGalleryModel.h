#pragma once

#include "saver/ScreensaverStyle.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules and texts of the saver gallery: which design is browsed (the host's value, written back when the
// user moves), the direction of the last move, the tag and buttons beside the caption, the accessible names and
// which picture or live preview each place shows. The gallery's view (ScreensaverGallery.qml) only lays it out.
//
// Designs are given by their raw values; a browsed value that is not a design counts as the first one.
class ScreensaverGalleryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString browsing READ browsing WRITE setBrowsing NOTIFY browsingChanged)
    Q_PROPERTY(QString chosen READ chosen WRITE setChosen NOTIFY stateChanged)
    Q_PROPERTY(bool installed READ installed WRITE setInstalled NOTIFY stateChanged)
    Q_PROPERTY(bool canPreview READ canPreview WRITE setCanPreview NOTIFY stateChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY arrowsChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY arrowsChanged)
    Q_PROPERTY(bool arrowsShown READ arrowsShown NOTIFY arrowsChanged)
    Q_PROPERTY(bool forward READ forward NOTIFY browsingChanged)
    Q_PROPERTY(int moves READ moves NOTIFY browsingChanged)
    Q_PROPERTY(QString previous READ previous NOTIFY browsingChanged)
    Q_PROPERTY(QStringList styles READ styles CONSTANT)
    Q_PROPERTY(int position READ position NOTIFY browsingChanged)
    Q_PROPERTY(QString title READ title NOTIFY browsingChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY browsingChanged)
    Q_PROPERTY(QString stageLabel READ stageLabel NOTIFY browsingChanged)
    Q_PROPERTY(QString previousValue READ previousValue NOTIFY browsingChanged)
    Q_PROPERTY(QString nextValue READ nextValue NOTIFY browsingChanged)
    Q_PROPERTY(bool useLive READ useLive NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool showUseButton READ showUseButton NOTIFY captionChanged)
    Q_PROPERTY(bool showPreviewButton READ showPreviewButton NOTIFY captionChanged)
    Q_PROPERTY(QString tagText READ tagText NOTIFY captionChanged)
    Q_PROPERTY(bool tagGood READ tagGood NOTIFY captionChanged)
    Q_PROPERTY(QString useLabel READ useLabel NOTIFY browsingChanged)
    Q_PROPERTY(int transitionDuration READ transitionDuration NOTIFY reduceMotionChanged)

public:
    explicit ScreensaverGalleryModel(QObject *parent = nullptr);

    QString browsing() const { return browsing_.rawValue(); }
    void setBrowsing(const QString &raw);
    QString chosen() const { return chosen_.rawValue(); }
    void setChosen(const QString &raw);
    bool installed() const { return installed_; }
    void setInstalled(bool installed);
    bool canPreview() const { return canPreview_; }
    void setCanPreview(bool canPreview);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    bool focused() const { return focused_; }
    void setFocused(bool focused);
    bool arrowsShown() const { return hovering_ || focused_; }
    bool forward() const { return forward_; }
    int moves() const { return moves_; }
    // The design browsed before the last change (what the stage lets go of).
    QString previous() const { return previous_.rawValue(); }

    QStringList styles() const;
    int position() const;
    QString title() const { return browsing_.title(); }
    QString summary() const { return browsing_.summary(); }
    // "Preview of Token rain, design 1 of 4".
    QString stageLabel() const;
    // The titles of the designs the arrows lead to.
    QString previousValue() const { return target(-1).title(); }
    QString nextValue() const { return target(+1).title(); }
    // The live preview on the stage: not with reduced motion, nor without the den's sprites.
    bool useLive() const;
    bool showUseButton() const { return !(browsing_ == chosen_); }
    bool showPreviewButton() const { return browsing_ == chosen_ && installed_ && canPreview_; }
    // "SHOWING" (good) while installed, "CHOSEN" while not; empty while another design is browsed.
    QString tagText() const;
    bool tagGood() const { return installed_; }
    // "Use Token rain".
    QString useLabel() const { return QStringLiteral("Use ") + browsing_.title(); }
    // The stage's change of design: 150 ms with reduced motion (a fade), else 420 ms (a slide).
    int transitionDuration() const { return reduceMotion_ ? 150 : 420; }

    // The arrows, arrow keys and adjustable action: wraps at both ends, forward exactly when delta > 0.
    Q_INVOKABLE void step(int delta);
    // The dots and cards: nothing when the design is the browsed one.
    Q_INVOKABLE void select(const QString &raw);
    Q_INVOKABLE QString titleOf(const QString &raw) const;
    // "Dashboard, design 3 of 4".
    Q_INVOKABLE QString dotLabel(const QString &raw) const;
    // The title, with ", showing" for the chosen design while installed.
    Q_INVOKABLE QString cardLabel(const QString &raw) const;
    // The green dot on the chosen design's card while installed.
    Q_INVOKABLE bool showsDot(const QString &raw) const;
    // The design's picture ("hero-<raw>.png" among the app's resources) as a URL; empty when there is none.
    Q_INVOKABLE QString heroSource(const QString &raw) const;
    // "Use this design" and "Preview full screen".
    Q_INVOKABLE void use();
    Q_INVOKABLE void preview();

    // Where the hero pictures are looked for; the embedded ones unless replaced (tests). Ends in "/".
    static void setPictureRoot(QString root);
    static QString pictureRoot();
    // Whether the den's sprites are there; the saver's own assets unless replaced (tests).
    static void setSpritesAvailable(std::optional<bool> available);

signals:
    void browsingChanged();
    void stateChanged();
    void captionChanged();
    void reduceMotionChanged();
    void arrowsChanged();
    void useRequested(const QString &style);
    void previewRequested();

private:
    ScreensaverStyle target(int delta) const;
    void move(ScreensaverStyle style, bool forward);

    ScreensaverStyle browsing_ = ScreensaverStyle::standard();
    ScreensaverStyle previous_ = ScreensaverStyle::standard();
    ScreensaverStyle chosen_ = ScreensaverStyle::standard();
    bool installed_ = false;
    bool canPreview_ = false;
    bool reduceMotion_ = false;
    bool hovering_ = false;
    bool focused_ = false;
    bool forward_ = true;
    int moves_ = 0;
};

} // namespace tarnwick
