#pragma once

#include "quota/QuotaState.h"
#include "saver/SevenDayBurn.h"
#include "service/SourceStatus.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace tarnwick {

class AnthropicQuotaService;
class ClaudeSessionScanner;
class ClaudeSignIn;
class ClaudeSignInNotifier;
class CodexSessionScanner;
class DashboardService;
class MistralVibeSessionScanner;
class PushRegistration;
class TownInviteNotifier;

// What the app's own flows (the published-state handlers, the sign-out, the session keys, the settings' account)
// ask of the features, each offered in FeatureLinks by the feature that has it. Any may be missing, as its
// feature may be left out of the list: every flow that asks does without.

// The Claude quota and Claude Code's sign-in: the status bar shows the quota merged with the service's, and the
// app routes the sign-in state, as it owns the session.
class ClaudeQuotaLink {
public:
    virtual AnthropicQuotaService &service() = 0;
    virtual ClaudeSignIn &signIn() = 0;
    virtual ClaudeSignInNotifier &signInNotifier() = 0;

protected:
    ~ClaudeQuotaLink() = default;
};

// The account's boards: the dashboard the polled burn and day feed, the town invites' banners and this machine's
// push registration, which follow the account's counts and go with a sign-out.
class BoardsLink {
public:
    virtual DashboardService &dashboard() = 0;
    virtual TownInviteNotifier &town() = 0;
    virtual PushRegistration &push() = 0;

protected:
    ~BoardsLink() = default;
};

// What follows the status bar's quota and sources once the bar shows them (the screen saver's snapshot).
class ShownStateFollower {
public:
    // The quota state and burn the status bar now shows.
    virtual void quotaShown(QuotaState quota, std::optional<SevenDayBurn> burn) = 0;
    // The sources the status bar now lists, in its order.
    virtual QCoro::Task<void> sourcesFetched(std::vector<SourceStatus> statuses) = 0;

protected:
    ~ShownStateFollower() = default;
};

// The usage scanners, which the session keys start and stop as sources are connected and their keys replaced.
class UsageScannersLink {
public:
    virtual CodexSessionScanner &codex() = 0;
    virtual MistralVibeSessionScanner &mistralVibe() = 0;
    virtual ClaudeSessionScanner &claude() = 0;

protected:
    ~UsageScannersLink() = default;
};

} // namespace tarnwick
