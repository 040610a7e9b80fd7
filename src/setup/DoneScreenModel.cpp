#include "DoneScreenModel.h"

#include "SetupGuide.h"

namespace tarnwick {

QString DoneScreenModel::detail() const {
    return QStringLiteral("Pemble's in your tray. Everything here can be changed in Settings.");
}

QString DoneScreenModel::note() {
    return QStringLiteral("Tarnwick opens when you log in to your computer. Turn that off in Settings, General.");
}

QVariantList DoneScreenModel::rows() const {
    QVariantList list;
    if (guide() == nullptr) {
        return list;
    }
    using Kind = SetupGuide::Outcome::Kind;
    for (const SetupGuide::Step &step : guide()->steps()) {
        if (step == SetupGuide::Step::signIn || step == SetupGuide::Step::done) {
            continue;
        }
        const auto found = guide()->outcomes().find(step);
        const SetupGuide::Outcome outcome =
            found != guide()->outcomes().end() ? found->second : SetupGuide::Outcome::skipped();
        QString mark = QStringLiteral("off");
        QString detail = outcome.text;
        QString colour = QStringLiteral("secondaryText");
        switch (outcome.kind) {
        case Kind::on:
            mark = QStringLiteral("on");
            break;
        case Kind::off:
            break;
        case Kind::failed:
            mark = QStringLiteral("failed");
            colour = QStringLiteral("danger");
            break;
        case Kind::skipped:
            detail = QStringLiteral("Not now");
            colour = QStringLiteral("tertiaryText");
            break;
        }
        list.append(QVariantMap{{QStringLiteral("step"), step.key()},
                                {QStringLiteral("title"), guide()->title(step)},
                                {QStringLiteral("detail"), detail},
                                {QStringLiteral("mark"), mark},
                                {QStringLiteral("detailColour"), colour},
                                {QStringLiteral("first"), list.isEmpty()}});
    }
    return list;
}

} // namespace tarnwick

#include "moc_DoneScreenModel.cpp"
