#pragma once

#include <QString>

namespace tarnwick {

// How one key recovery ended. Compared and hashed by case.
enum class RecoveryOutcome {
    skippedInFlight,  // a recovery for the same label is already running; nothing was done
    skippedCapped,    // a key for this label was re-minted less than the cap window ago; nothing was done
    healedExternally, // after the grace wait the rejected key was accepted again; nothing was changed
    reminted,         // a new key was minted and put in place
    failedReauth,     // neither the refresh nor a new sign-in succeeded; no key was minted
    failedRemint,     // the sign-in is fresh but minting or placing the new key failed
    notReached,       // the service could not be asked during the re-check; the key was left in place
};

// The case's name, e.g. "skippedInFlight", for logs and test output.
QString recoveryOutcomeName(RecoveryOutcome outcome);

} // namespace tarnwick
