#pragma once

#include "saver/DailyUsage.h"

#include <nlohmann/json_fwd.hpp>

namespace tarnwick {

// Reads one "seven_day" row of the service's replies: "date" must be a string, the figures read 0 when
// missing, null or of another type.
void from_json(const nlohmann::json &json, DailyUsage &day);

} // namespace tarnwick
