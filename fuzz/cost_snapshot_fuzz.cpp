// Links tarnwick_core. The cost cache file's reader from arbitrary bytes: what loads is whole, writes back to itself,
// was JSON to simdjson too, and is written in a form simdjson reads as nlohmann does.
#include "SecondReader.h"

#include "costs/aws/CostSnapshot.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace tarnwick;

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<CostSnapshot> snapshot = CostSnapshot::fromJson(bytes);
    if (!snapshot) {
        return 0;
    }
    // What loads is whole: a valid moment in whole seconds and finite amounts, and it writes back to itself.
    check(snapshot->fetchedAt.isValid() && snapshot->fetchedAt.time().msec() == 0);
    for (const double amount : snapshot->thisMonth) {
        check(std::isfinite(amount));
    }
    for (const double amount : snapshot->lastMonth) {
        check(std::isfinite(amount));
    }
    const QByteArray written = snapshot->toJson();
    const std::optional<CostSnapshot> again = CostSnapshot::fromJson(written);
    check(again.has_value() && *again == *snapshot);
    fuzz::checkTakenAlike(bytes, written, "another JSON reader takes the cost cache otherwise");
    return 0;
}
