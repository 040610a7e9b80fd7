/*
 * Supplies the text, glyph and row data of the tools step from the shared SetupGuide, keeping no
 * state of its own. Rows are built afresh on each read from the guide's detection result and its
 * tracked set, and a flipped switch goes back into that same set. Until detection has delivered a
 * result, the row list stays empty.
 */
#include "ToolsScreenModel.h"

#include "SetupGuide.h"
#include "settings/SettingsStyle.h"

namespace tarnwick {

QString ToolsScreenModel::detail() const {
    return QStringLiteral("Tarnwick counts tokens in the coding tools you switch on. Each one gets a Tarnwick key in "
                          "its settings file.");
}

PembleProp ToolsScreenModel::prop() const {
    return PembleProp::glyph({"M4 6.5A1.5 1.5 0 0 1 5.5 5h13A1.5 1.5 0 0 1 20 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 "
                              "0 0 1 4 17.5Z",
                              nullptr, "M8 10l2.5 2L8 14M12.5 14H16"});
}

// Without a guide nothing counts as tracked, so the answer is false.
bool ToolsScreenModel::walking() const {
    return guide() != nullptr && !guide()->tracked().empty();
}

// A missing guide reads as still detecting. rows() relies on this: once it returns false, both the
// guide and its tools value can be dereferenced.
bool ToolsScreenModel::detecting() const {
    return guide() == nullptr || !guide()->tools().has_value();
}

QString ToolsScreenModel::note() {
    return QStringLiteral(
        "Switching a tool off takes the key out of its settings. Add tools later in Settings, Tools.");
}

QVariantList ToolsScreenModel::rows() const {
    QVariantList list;
    if (detecting()) {
        return list;
    }
    const SetupGuide::ToolMap &tools = *guide()->tools();
    // Walks the fixed tool list, not the detected map, so the order stays stable and a tool
    // missing from the map still gets a row, with a default presence.
    for (const SetupGuide::Tool tool : SetupGuide::allTools) {
        const auto found = tools.find(tool);
        const SetupGuide::ToolPresence presence = found != tools.end() ? found->second : SetupGuide::ToolPresence{};
        const QString name = SetupGuide::displayName(tool);
        const bool present = presence.installed || presence.connected;
        // Connected wins over installed: a tool that is both shows "Connected", and one that is
        // connected but not installed still counts as present at full opacity. Only a tool that is
        // neither drops to 0.55.
        QString status = presence.connected   ? QStringLiteral("Connected")
                         : presence.installed ? QStringLiteral("Found on this computer")
                                              : QStringLiteral("Not found on this computer");
        list.append(QVariantMap{{QStringLiteral("tool"), SetupGuide::rawValue(tool)},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("initials"), SettingsStyle::toolInitials(name)},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("present"), present},
                                {QStringLiteral("opacity"), present ? 1.0 : 0.55},
                                {QStringLiteral("switchLabel"), QStringLiteral("Track ") + name},
                                {QStringLiteral("tracked"), guide()->tracked().count(tool) > 0}});
    }
    return list;
}

// Takes the raw value that rows() put under "tool". A text that names no tool, or a missing guide,
// changes nothing.
void ToolsScreenModel::setTracked(const QString &raw, bool on) {
    const std::optional<SetupGuide::Tool> tool = SetupGuide::toolFromRawValue(raw);
    if (guide() == nullptr || !tool) {
        return;
    }
    // Edits a copy and hands the whole set back through the guide's setter. Being a set, it makes
    // switching on a tracked tool, or off an untracked one, harmless.
    std::set<SetupGuide::Tool> tracked = guide()->tracked();
    if (on) {
        tracked.insert(*tool);
    } else {
        tracked.erase(*tool);
    }
    guide()->setTracked(std::move(tracked));
}

} // namespace tarnwick

#include "moc_ToolsScreenModel.cpp"
