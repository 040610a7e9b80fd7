/*
 * Asks OpenGL for its renderer's name and moves Qt Quick to its software renderer when that name
 * is a software rasteriser's. chooseBeforeFirstWindow() looks at the environment first, probes
 * with openGLRenderer() only if no choice is set there, and lets chooses() judge the result.
 */
#include "saver/SoftwareRendering.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tarnwick {

bool SoftwareRendering::isSoftwareRasteriser(const QString &renderer) {
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool SoftwareRendering::chooses(const std::optional<QString> &renderer,
                                const std::function<QByteArray(const char *)> &variable) {
    for (const char *name : userChoices) {
        if (variable && !variable(name).trimmed().isEmpty()) {
            return false;
        }
    }
    // A failed probe counts as no, so Qt Quick keeps its default.
    return renderer && isSoftwareRasteriser(*renderer);
}

std::optional<QString> SoftwareRendering::openGLRenderer() {
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) {
        return std::nullopt;
    }
    // Declared after the surface, so it is destroyed before the surface it was current on.
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        return std::nullopt;
    }
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::optional<QString> renderer;
    if (text != nullptr) {
        // Copied while the context is still current, because the text belongs to the OpenGL
        // implementation.
        renderer = QString::fromLatin1(text);
    }
    context.doneCurrent();
    return renderer;
}

QString SoftwareRendering::chooseBeforeFirstWindow() {
    const auto variable = [](const char *name) { return qgetenv(name); };
    // Tested ahead of chooses() so that no context is made for nothing; a variable holding only
    // spaces counts as unset.
    for (const char *name : userChoices) {
        if (!variable(name).trimmed().isEmpty()) {
            return {};
        }
    }
    const std::optional<QString> renderer = openGLRenderer();
    if (!chooses(renderer, variable)) {
        return QStringLiteral("renderer: Qt Quick's default graphics (OpenGL: %1)")
            .arg(renderer.value_or(QStringLiteral("no context")));
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // chooses() is true only when there is a renderer, so the dereference holds.
    return QStringLiteral("renderer: software, OpenGL draws on the processor here (%1)").arg(*renderer);
}

} // namespace tarnwick
