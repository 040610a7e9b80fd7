#pragma once

#include <QByteArray>
#include <QString>

namespace tarnwick {

// One line of a command line's output for the log: the last 4 × `limit` bytes decoded as UTF-8 (bad
// sequences replaced), split at every line break, each line trimmed of spaces and tabs, empty lines
// dropped, the rest joined with " | ". "(none)" when nothing is left; "…" and the last `limit`
// characters when more than `limit` are left.
QString outputTail(const QByteArray &output, int limit = 400);

} // namespace tarnwick
