#pragma once

#include <QObject>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwick {

// The image provider "crewface": "image://crewface/<key>" is the cached thumbnail under that key ("path@pixels",
// percent-encoded), clipped to a circle. It never decodes: CrewKit.faceSource() decodes on the main thread first.
class CrewFaceImageProvider : public QQuickImageProvider {
public:
    CrewFaceImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static QImage circled(const QImage &image);
};

// The crew views' rules for QML, as the singleton CrewKit; creating it installs the "crewface" provider on its
// engine.
class CrewKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CrewKit(QQmlEngine *engine, QObject *parent = nullptr);
    static CrewKit *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Faces.
    Q_INVOKABLE int facePixels(double size, double scale) const;
    // The provider's address of `face` at `pixels`, decoded now; empty when there is no picture.
    Q_INVOKABLE QString faceSource(const QString &face, int pixels) const;
    Q_INVOKABLE QString faceInitial(const QString &name) const;
    Q_INVOKABLE double initialFontSize(double size) const { return 0.42 * size; }

    // Text.
    Q_INVOKABLE QString inlineMarkdown(const QString &line) const;
    // The blocks of a digest: maps of id, kind ("heading", "bullet", "paragraph"), indent, text and topPadding.
    Q_INVOKABLE QVariantList digestBlocks(const QString &text) const;
    // Opens a link of inline Markdown as outside data; only https opens.
    Q_INVOKABLE bool openLink(const QString &link) const;

    // The open button of a finding's file: "Open " and the file name, the path with "~" for the help text,
    // and the opening itself (the editor for source, else plain text, else the file manager).
    Q_INVOKABLE QString openTitle(const QString &path) const;
    Q_INVOKABLE QString openHelp(const QString &path) const;
    Q_INVOKABLE void openSourceFile(const QString &path) const;

    // Pills.
    Q_INVOKABLE double pillHeight(bool compact) const;
    Q_INVOKABLE double pillInset(bool compact) const;
    Q_INVOKABLE double pillFontSize(bool compact) const;
    Q_INVOKABLE double pillWidth(double titleWidth, bool compact, double offered) const;
    Q_INVOKABLE double pillOpacity(bool primary, bool enabled) const;
};

// The flow of chips: lays out its children in rows `spacing` apart (the member chips of the job editor).
class CrewChipFlow : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChipFlow)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit CrewChipFlow(QQuickItem *parent = nullptr);

    double spacing() const { return spacing_; }
    void setSpacing(double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    double spacing_ = 6;
};

} // namespace tarnwick
