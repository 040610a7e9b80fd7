#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// Where the saver's drawing finds its files: "saver-<name>.png" sprites and the ".ttf" font files under one
// resource root. The default root is the one embedded in this library, so the app and the saver program both
// carry the same files; tests give an empty folder to see what happens without them.
class SaverAssets {
public:
    // The embedded root, ":/tarnwick/saver".
    static QString defaultRoot();

    explicit SaverAssets(QString root = defaultRoot())
        : root_(std::move(root)) {}

    const QString &root() const { return root_; }

    // The path of "saver-<name>.png" under the root; none when there is no such file.
    std::optional<QString> sprite(const QString &name) const;
    // The path of "<name>.ttf" under the root; none when there is no such file.
    std::optional<QString> font(const QString &name) const;

private:
    std::optional<QString> existing(const QString &fileName) const;

    QString root_;
};

} // namespace tarnwick
