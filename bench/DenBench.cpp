// Google Benchmark cases of the screen saver's den: one scene step and one render of a busy den at 1920 by
// 1080 (a full pile, shells in the air, bubbles and puffs), as the view's own drawSeconds / drawCount count it.
// The view needs a Qt GUI application; the main below makes one on the offscreen platform.
#include "saver/DenView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

using tarnwick::DenScene;
using tarnwick::DenView;

// Steps a scene at 60 frames a second with a shell asked for on every frame, so that the pile stays full.
void busy(DenScene &scene, int frames) {
    scene.tokensPerMinute = 400'000;
    for (int i = 0; i < frames; ++i) {
        scene.drop();
        scene.step(1.0 / 60);
    }
}

void denSceneStep(benchmark::State &state) {
    DenScene scene;
    busy(scene, 600);
    for (auto _ : state) {
        scene.drop();
        scene.step(1.0 / 60);
        benchmark::DoNotOptimize(scene.time);
    }
}
BENCHMARK(denSceneStep);

void denRenderBusy(benchmark::State &state) {
    DenView view;
    view.setSize(QSizeF(1920, 1080));
    view.setCaption(QStringLiteral("400,000 TOK/MIN"));
    DenScene &scene = view.scene();
    busy(scene, 600);
    // Both backdrops and the caption are made before timing starts.
    for (int i = 0; i < 120; ++i) {
        busy(scene, 1);
        view.render(true);
    }
    const double secondsBefore = view.drawSeconds();
    const qint64 countBefore = view.drawCount();
    std::size_t pile = 0;
    for (auto _ : state) {
        state.PauseTiming();
        busy(scene, 1);
        pile += scene.pile.size() + scene.falling.size();
        state.ResumeTiming();
        view.render(true);
    }
    const double renders = double(view.drawCount() - countBefore);
    state.counters["drawMicroseconds"] = (view.drawSeconds() - secondsBefore) / renders * 1e6;
    state.counters["shellsShown"] = double(pile) / renders;
}
BENCHMARK(denRenderBusy);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The stage's frames render through the graphics layer's null backend: the scene graph's work without a GPU.
    qputenv("QSG_RHI_BACKEND", "null");
    qputenv("QT_QUICK_BACKEND", "rhi");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
