#include "costs/actions/ActionsWiring.h"

#include "costs/actions/GitHubCLI.h"
#include "costs/aws/AWSProcessRunner.h"

namespace tarnwick {

ActionsWiring::ActionsWiring(platform::Preferences &preferences, const platform::Clock &clock,
                             std::optional<QString> cacheFile, QObject *parent)
    : QObject(parent),
      runner_(std::make_unique<AWSProcessRunner>()),
      github_(std::make_unique<GitHubCLI>(*runner_)),
      monitor_(std::make_unique<ActionsMonitor>(*github_, preferences, std::move(cacheFile), clock)) {}

// The monitor goes first: it holds the reader, which holds the runner.
ActionsWiring::~ActionsWiring() {
    monitor_.reset();
    github_.reset();
    runner_.reset();
}

} // namespace tarnwick

#include "moc_ActionsWiring.cpp"
