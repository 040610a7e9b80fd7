/*
 * Gives the interface's vtable one home through its out-of-line destructor.
 */
#include "app/ConfirmationPrompt.h"

namespace tarnwick {

ConfirmationPrompt::~ConfirmationPrompt() = default;

} // namespace tarnwick
