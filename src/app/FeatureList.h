#pragma once

#include "app/AppFeature.h"
#include "app/FeatureContext.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tarnwick {

// One line of a feature list: the feature's name and how it is made from what the app holds.
struct FeatureEntry {
    using Factory = std::function<std::unique_ptr<AppFeature>(const FeatureContext &context)>;

    QString name;
    Factory make;
};

// The features an app is made of, in the order they are made, installed and called; they end in reverse order.
using FeatureList = std::vector<FeatureEntry>;

} // namespace tarnwick
