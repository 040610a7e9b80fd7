#pragma once

#include "service/KeychainError.h"
#include "service/KeychainService.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <exception>

namespace tarnwick::test {

// Empties the keyring for the next case. Called from a fixture's destructor, where an exception would end the whole
// program: a keyring that refuses fails the case and says what it answered.
inline void emptyKeyringAfterCase(const KeychainService &keychain) {
    try {
        runTask(keychain.deleteAll());
    } catch (const KeychainError &error) {
        ADD_FAILURE() << "the keyring was not emptied after the case: " << error.what() << ": "
                      << error.detail().toStdString();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "the keyring was not emptied after the case: " << error.what();
    }
}

} // namespace tarnwick::test
