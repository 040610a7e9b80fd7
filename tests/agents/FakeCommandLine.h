#pragma once

// A fake command-line tool for the plug-in tests: a shell script that records each call (its arguments and
// its whole environment) and answers from reply files chosen by the call's subcommand.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace tarnwick::test {

class FakeCommandLine {
public:
    // `script` is where the tool goes, `folder` where it keeps its records and replies. The reply key is the
    // argument at `keyIndex` (counted from 1), joined with the next one when that one is "marketplace".
    FakeCommandLine(QString script, QString folder, int keyIndex = 2)
        : script_(std::move(script))
        , folder_(std::move(folder)) {
        QDir().mkpath(folder_);
        QDir().mkpath(QFileInfo(script_).absolutePath());
        const QString text = QStringLiteral(R"(#!/bin/sh
d='%1'
eval "key=\${%2}"
if [ "$key" = marketplace ]; then eval "key=marketplace-\${%3}"; fi
n=$(cat "$d/count-$key" 2>/dev/null || echo 0); n=$((n+1)); echo "$n" > "$d/count-$key"
for a in "$@"; do printf '%s\037' "$a"; done >> "$d/calls"; echo >> "$d/calls"
env > "$d/env"
r="$d/reply-$key.$n"; [ -e "$r.status" ] || [ -e "$r.out" ] || r="$d/reply-$key"
[ -e "$r.sh" ] && . "$r.sh"
cat "$r.out" 2>/dev/null
cat "$r.err" >&2 2>/dev/null
exit $(cat "$r.status" 2>/dev/null || echo 0)
)")
                                 .arg(folder_)
                                 .arg(keyIndex)
                                 .arg(keyIndex + 1);
        write(script_, text.toUtf8());
        ::chmod(QFile::encodeName(script_).constData(), 0755);
    }

    QString path() const { return script_; }

    // The reply to a call with `key` (e.g. "list", "marketplace-add"); `call` 0 for every call, else only
    // the n-th call with that key.
    void reply(const QString &key, const QByteArray &out, int status = 0, const QByteArray &err = {},
               int call = 0) const {
        const QString base =
            folder_ + QStringLiteral("/reply-") + key + (call > 0 ? QStringLiteral(".%1").arg(call) : QString());
        write(base + QStringLiteral(".out"), out);
        write(base + QStringLiteral(".err"), err);
        write(base + QStringLiteral(".status"), QByteArray::number(status));
    }
    // Shell code the call runs before answering.
    void script(const QString &key, const QByteArray &code) const {
        write(folder_ + QStringLiteral("/reply-") + key + QStringLiteral(".sh"), code);
    }

    // Every call's arguments, in call order.
    QList<QStringList> calls() const {
        QFile file(folder_ + QStringLiteral("/calls"));
        QList<QStringList> result;
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.isEmpty()) {
                continue;
            }
            QStringList arguments = QString::fromUtf8(line).split(QChar(0x1f));
            arguments.removeLast();
            result << arguments;
        }
        return result;
    }
    // The environment of the last call, as NAME=value lines.
    QStringList environment() const {
        QFile file(folder_ + QStringLiteral("/env"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void forgetCalls() const { QFile::remove(folder_ + QStringLiteral("/calls")); }

    static void write(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

private:
    QString script_;
    QString folder_;
};

} // namespace tarnwick::test
