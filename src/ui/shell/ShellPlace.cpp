/*
 * Builds, names, compares and hashes places, leaving what depends on the page's type to virtual
 * calls on the held page.
 */
#include "ui/shell/ShellPlace.h"

namespace tarnwick {

ShellPlace::ShellPlace()
    : feature_(QStringLiteral("dashboard")) {}

ShellPlace::ShellPlace(QString feature)
    : feature_(std::move(feature)) {}

QString ShellPlace::name() const {
    return page_ ? QStringLiteral("%1(%2)").arg(feature_, page_->name) : feature_;
}

bool ShellPlace::operator==(const ShellPlace &other) const {
    if (feature_ != other.feature_) {
        return false;
    }
    if (!page_ || !other.page_) {
        return !page_ && !other.page_;
    }
    // Copies of a place share one constant page, so the pointer test settles them without a
    // virtual call. Page names count neither here nor in the hash.
    return page_ == other.page_ || page_->equals(*other.page_);
}

size_t qHash(const ShellPlace &place, size_t seed) noexcept {
    seed = qHashMulti(seed, place.feature_);
    // Each page type hashes as its own qHash says.
    return place.page_ ? place.page_->hash(seed) : seed;
}

} // namespace tarnwick

#include "moc_ShellPlace.cpp"
