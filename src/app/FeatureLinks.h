#pragma once

#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace tarnwick {

// The parts features offer one another and the app's own flows, each under an interface of its own (AppLinks.h,
// or one beside the part that asks for it). A feature of the list may be left out, so every part may be missing:
// whoever asks does without when none is offered. A feature that takes another's part asks as it is made, so it
// only ever finds a part of an earlier feature, which outlives it. Main thread only.
class FeatureLinks {
public:
    FeatureLinks() = default;
    FeatureLinks(const FeatureLinks &) = delete;
    FeatureLinks &operator=(const FeatureLinks &) = delete;

    // Offers `part` under the interface I; a second offer of one interface is a mistake of the list's, and the
    // app stops there, naming the interface.
    template <typename I> void offer(I &part) {
        const auto [at, added] = parts_.emplace(std::type_index(typeid(I)), &part);
        if (!added) {
            offeredTwice(typeid(I).name());
        }
    }
    // The part offered under I, or null when no feature of the list offers it.
    template <typename I> I *find() const {
        const auto at = parts_.find(std::type_index(typeid(I)));
        return at == parts_.end() ? nullptr : static_cast<I *>(at->second);
    }
    // Forgets every part, as the features that offered them end.
    void clear() { parts_.clear(); }

private:
    [[noreturn]] static void offeredTwice(const char *interface);

    std::unordered_map<std::type_index, void *> parts_;
};

} // namespace tarnwick
