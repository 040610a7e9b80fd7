// A small X client for the secret clipboard test: it owns the clipboard the way the app does, one command per
// line on stdin, and answers each with a line on stdout once done:
//   secret <text>  copySecretToClipboard(text), its clearing held back  -> "secret"
//   plain <text>   an ordinary copy                                     -> "plain"
//   clear          runs the held-back clearings                         -> "cleared"
#include "platform/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

// Qt keeps one-time allocations until exit; they are not ours to report.
extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    std::vector<std::function<void()>> clearings;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    auto answer = [](const char *text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith(QStringLiteral("secret "))) {
                tarnwick::platform::copySecretToClipboard(
                    line.mid(7), [&](std::chrono::milliseconds after, std::function<void()> clear) {
                        if (after == std::chrono::seconds(120)) {
                            clearings.push_back(std::move(clear));
                        }
                    });
                answer("secret");
            } else if (line.startsWith(QStringLiteral("plain "))) {
                QGuiApplication::clipboard()->setText(line.mid(6));
                answer("plain");
            } else if (line == QStringLiteral("clear")) {
                for (const auto &clear : clearings) {
                    clear();
                }
                clearings.clear();
                answer("cleared");
            }
        }
    });
    return app.exec();
}
