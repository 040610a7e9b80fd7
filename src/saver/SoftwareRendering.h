#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// Whether Qt Quick should draw on the processor with its own software renderer. Where OpenGL itself is a software
// rasteriser (virtual machines, remote desktops: Mesa's llvmpipe), emulated OpenGL costs the user several cores
// for what the software renderer draws with a fraction of one. The saver program and the app (for its live
// previews) decide once, before their first window; a graphics backend the user chose in the environment wins.
class SoftwareRendering {
public:
    SoftwareRendering() = delete;

    // The environment variables that choose Qt Quick's backend themselves: QT_QUICK_BACKEND (and its older name
    // QMLSCENE_DEVICE) and QSG_RHI_BACKEND.
    static constexpr const char *userChoices[] = {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"};

    // An OpenGL renderer string (GL_RENDERER) that names a software rasteriser: llvmpipe, softpipe or swrast
    // ("Software Rasterizer"), in any case.
    static bool isSoftwareRasteriser(const QString &renderer);

    // Whether to choose the software renderer: never while one of userChoices is set to a non-empty value
    // (`variable` answers an environment variable's value), else when `renderer` (none: OpenGL could not be
    // asked) is a software rasteriser.
    static bool chooses(const std::optional<QString> &renderer,
                        const std::function<QByteArray(const char *)> &variable);

    // The OpenGL renderer string of a throw-away context on a throw-away offscreen surface; none when no context
    // can be made. Needs the GUI application.
    static std::optional<QString> openGLRenderer();

    // Decides for this process and, when the choice is the software renderer, sets it as Qt Quick's graphics
    // API; call after the GUI application is made and before the first Qt Quick window. OpenGL is asked only
    // when no user choice is set. Answers a line for the log; empty when the user's choice stands.
    static QString chooseBeforeFirstWindow();
};

} // namespace tarnwick
