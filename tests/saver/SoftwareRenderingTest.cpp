/*
 * Checks when the saver switches to software rendering: the OpenGL renderer's name must point to a
 * software rasteriser and the user must not have picked a Qt Quick backend. The decision takes
 * both the name and a variable lookup as arguments, so the tables here need neither a graphics
 * context nor changes to the real environment.
 */
#include "saver/SoftwareRendering.h"

#include <gtest/gtest.h>

#include <QHash>

#include <optional>

using tarnwick::SoftwareRendering;

namespace {

TEST(SoftwareRendering, TheSoftwareRendererIsChosenOnASoftwareRasteriserUnlessTheUserChoseABackend) {
    struct Case {
        const char *what;
        // Having no value means there was no OpenGL context to ask; an empty string is a context
        // that gave no name. Both lead to no switch.
        std::optional<QString> renderer;
        QHash<QByteArray, QByteArray> environment;
        // False means only that the choice is left alone. It is false as well when the user has
        // asked for the software backend.
        bool software;
    };
    const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    const Case cases[] = {
        {"llvmpipe", llvmpipe, {}, true},
        {"llvmpipe in capitals", QStringLiteral("LLVMPIPE (LLVM 11.0.1, 128 bits)"), {}, true},
        {"softpipe", QStringLiteral("softpipe"), {}, true},
        {"swrast by name", QStringLiteral("Mesa swrast"), {}, true},
        {"swrast's own name", QStringLiteral("Software Rasterizer"), {}, true},
        {"a GPU", QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), {}, false},
        {"a GPU of a virtual machine", QStringLiteral("virgl (Intel(R) Iris(R) Xe Graphics)"), {}, false},
        {"a vendor driver", QStringLiteral("NVIDIA GeForce RTX 3060/PCIe/SSE2"), {}, false},
        {"an empty renderer", QString(), {}, false},
        {"no OpenGL context", std::nullopt, {}, false},
        {"the user chose software", llvmpipe, {{"QT_QUICK_BACKEND", "software"}}, false},
        {"the user chose the default on llvmpipe", llvmpipe, {{"QT_QUICK_BACKEND", "rhi"}}, false},
        {"the older name of the variable", llvmpipe, {{"QMLSCENE_DEVICE", "rhi"}}, false},
        {"the user chose OpenGL", llvmpipe, {{"QSG_RHI_BACKEND", "opengl"}}, false},
        {"an empty choice is no choice", llvmpipe, {{"QT_QUICK_BACKEND", ""}}, true},
        {"blanks are no choice", llvmpipe, {{"QSG_RHI_BACKEND", "  "}}, true},
        {"other variables do not count", llvmpipe, {{"QT_QPA_PLATFORM", "xcb"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, true},
    };
    for (const Case &each : cases) {
        // A name missing from the hash yields an empty array, so unset and empty variables are
        // treated alike.
        const auto variable = [&each](const char *name) { return each.environment.value(QByteArray(name)); };
        EXPECT_EQ(SoftwareRendering::chooses(each.renderer, variable), each.software) << each.what;
    }
}

TEST(SoftwareRendering, SoftwareRasterisersAreKnownByTheirNamesAnywhereInTheString) {
    EXPECT_TRUE(
        SoftwareRendering::isSoftwareRasteriser(QStringLiteral("Gallium 0.4 on llvmpipe (LLVM 3.4, 256 bits)")));
    EXPECT_TRUE(SoftwareRendering::isSoftwareRasteriser(QStringLiteral("Gallium 0.4 on softpipe")));
    EXPECT_FALSE(SoftwareRendering::isSoftwareRasteriser(QStringLiteral("AMD Radeon RX 6600 (radeonsi, navi23)")));
    // A mere fragment shared by llvmpipe and softpipe is not enough.
    EXPECT_FALSE(SoftwareRendering::isSoftwareRasteriser(QStringLiteral("pipe")));
}

} // namespace
