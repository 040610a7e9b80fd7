#include "service/WebAuthSession.h"

namespace tarnwick {

WebAuthSession::~WebAuthSession() = default;

} // namespace tarnwick
