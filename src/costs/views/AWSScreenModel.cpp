/*
 * Supplies the fixed texts and the icon of the guide's AWS screen, and picks the closing line and
 * its colour by whether the step's AWSGuideState reports a connection.
 */
#include "AWSScreenModel.h"

namespace tarnwick {

QString AWSScreenModel::detail() const {
    return QStringLiteral("If you run things on AWS: this month's spend per account, next to your Claude usage.");
}

PembleProp AWSScreenModel::prop() const {
    return PembleProp::glyph({"M7.5 18h10a3.5 3.5 0 0 0 .4-6.98A5.5 5.5 0 0 0 7.3 10.1A4 4 0 0 0 7.5 18Z", nullptr,
                              "M9.5 15.5l2-2 1.5 1.5 2.5-2.5"});
}

QStringList AWSScreenModel::bullets() {
    return {QStringLiteral("AWS Cost Explorer bills $0.01 a refresh, about once a day."),
            QStringLiteral("Keys and figures stay on this computer.")};
}

QString AWSScreenModel::connectionLine() const {
    // state() is a qobject_cast and gives null when the step has no state of that type, which
    // reads as not connected; connectionColour() makes the same test, so line and colour agree.
    if (state() != nullptr && state()->connected()) {
        return QStringLiteral("Already connected. Manage it in Settings, AWS.");
    }
    return QStringLiteral("Set up AWS opens Settings on the AWS tab when this guide ends.");
}

QString AWSScreenModel::connectionColour() const {
    return state() != nullptr && state()->connected() ? QStringLiteral("secondaryText")
                                                      : QStringLiteral("tertiaryText");
}

} // namespace tarnwick

#include "moc_AWSScreenModel.cpp"
