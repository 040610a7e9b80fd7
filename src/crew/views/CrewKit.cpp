#include "crew/views/CrewKit.h"

#include "crew/views/ChipFlow.h"
#include "crew/views/CrewFaceFiles.h"
#include "crew/views/CrewPills.h"
#include "crew/views/DigestText.h"
#include "crew/views/InlineMarkdown.h"
#include "crew/team/TeamTexts.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"

#include <QFileInfo>
#include <memory>

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>

namespace tarnwick {

CrewFaceImageProvider::CrewFaceImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CrewFaceImageProvider::circled(const QImage &image) {
    if (image.isNull()) {
        return {};
    }
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    const double side = std::min(image.width(), image.height());
    circle.addEllipse(QRectF((image.width() - side) / 2, (image.height() - side) / 2, side, side));
    painter.setClipPath(circle);
    painter.drawImage(0, 0, image);
    return out;
}

QImage CrewFaceImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    Q_UNUSED(requestedSize)
    // The faces load synchronously, so this runs on the main thread, where the thumbnail cache lives.
    const QImage image = circled(CrewFaceFiles::cached(QUrl::fromPercentEncoding(id.toUtf8())));
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

CrewKit::CrewKit(QQmlEngine *engine, QObject *parent)
    : QObject(parent) {
    if (engine != nullptr && engine->imageProvider(QStringLiteral("crewface")) == nullptr) {
        engine->addImageProvider(QStringLiteral("crewface"), new CrewFaceImageProvider);
    }
}

CrewKit *CrewKit::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    Q_UNUSED(jsEngine)
    return new CrewKit(qmlEngine);
}

int CrewKit::facePixels(double size, double scale) const {
    return CrewFaceFiles::pixelsFor(size, scale);
}

QString CrewKit::faceSource(const QString &face, int pixels) const {
    const QString file = CrewFaceFiles::imageFile(face);
    if (file.isEmpty() || CrewFaceFiles::thumbnailOfFile(file, pixels).isNull()) {
        return {};
    }
    return QStringLiteral("image://crewface/") +
           QString::fromLatin1(QUrl::toPercentEncoding(CrewFaceFiles::cacheKey(file, pixels)));
}

QString CrewKit::faceInitial(const QString &name) const {
    return CrewFaceFiles::initial(name);
}

QString CrewKit::inlineMarkdown(const QString &line) const {
    return InlineMarkdown::styledText(line);
}

QVariantList CrewKit::digestBlocks(const QString &text) const {
    QVariantList result;
    for (const DigestText::Block &block : DigestText::blocks(text)) {
        QString kind = QStringLiteral("paragraph");
        if (block.kind == DigestText::Block::Kind::heading) {
            kind = QStringLiteral("heading");
        } else if (block.kind == DigestText::Block::Kind::bullet) {
            kind = QStringLiteral("bullet");
        }
        result.append(QVariantMap{
            {QStringLiteral("id"), block.id},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("indent"), block.indent},
            {QStringLiteral("text"), block.text},
            {QStringLiteral("topPadding"), DigestText::headingTopPadding(block.id)},
        });
    }
    return result;
}

bool CrewKit::openLink(const QString &link) const {
    const platform::Workspace workspace;
    return bool(workspace.open(QUrl(link, QUrl::StrictMode), platform::Workspace::OpenPolicy::OutsideData));
}

QString CrewKit::openTitle(const QString &path) const {
    return QStringLiteral("Open ") + QFileInfo(path).fileName();
}

QString CrewKit::openHelp(const QString &path) const {
    return abbreviatingHome(path);
}

namespace {

QCoro::Task<void> openInEditor(std::shared_ptr<platform::Workspace> workspace, QString path) {
    co_await workspace->openSourceFile(path);
}

} // namespace

void CrewKit::openSourceFile(const QString &path) const {
    static const auto workspace = std::make_shared<platform::Workspace>();
    fireAndForget(openInEditor(workspace, path));
}

double CrewKit::pillHeight(bool compact) const {
    return CrewPills::height(compact);
}

double CrewKit::pillInset(bool compact) const {
    return CrewPills::inset(compact);
}

double CrewKit::pillFontSize(bool compact) const {
    return CrewPills::fontSize(compact);
}

double CrewKit::pillWidth(double titleWidth, bool compact, double offered) const {
    return CrewPills::width(titleWidth, compact, offered);
}

double CrewKit::pillOpacity(bool primary, bool enabled) const {
    return CrewPills::opacity(primary, enabled);
}

CrewChipFlow::CrewChipFlow(QQuickItem *parent)
    : QQuickItem(parent) {}

void CrewChipFlow::setSpacing(double spacing) {
    if (spacing == spacing_) {
        return;
    }
    spacing_ = spacing;
    emit spacingChanged();
    polish();
}

void CrewChipFlow::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemChildAddedChange && data.item != nullptr) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange && data.item != nullptr) {
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void CrewChipFlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        polish();
    }
}

void CrewChipFlow::updatePolish() {
    QList<QQuickItem *> chips;
    QList<QSizeF> sizes;
    for (QQuickItem *child : childItems()) {
        if (child->isVisible()) {
            chips.append(child);
            sizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));
        }
    }
    // Without a width of its own the flow is one row; with one it wraps there.
    const QSizeF natural = ChipFlow::size(sizes, spacing_, std::nullopt);
    setImplicitWidth(natural.width());
    const bool sized = widthValid() || width() > 0;
    const double offered = sized ? width() : natural.width();
    setImplicitHeight(ChipFlow::size(sizes, spacing_, offered).height());
    const QList<QRectF> places = ChipFlow::placements(sizes, spacing_, QRectF(0, 0, offered, height()));
    for (int i = 0; i < chips.size(); ++i) {
        chips[i]->setPosition(places[i].topLeft());
        chips[i]->setSize(places[i].size());
    }
}

} // namespace tarnwick

#include "moc_CrewKit.cpp"
