#pragma once

#include <QObject>

namespace tarnwick {

// What a feature's page of the popover tells the popover (see DrawnPage): whether it is offered now (its tab
// shows and its shortcut picks it), whether it needs a look (a dot on its tab while another page shows) and what a
// switch to it while the popover is open asks for. Everything else the page shows is the feature's own model's,
// read by the page's own component. `changed` tells of any change of the two. Main thread only.
class PopoverPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(bool needsLook READ needsLook NOTIFY changed)

public:
    using QObject::QObject;
    ~PopoverPageModel() override = default;

    virtual bool offered() const = 0;
    virtual bool needsLook() const { return false; }
    // The open popover switched to the page (not its opening on it: the feature's row sees that).
    virtual void shown() {}
    // The popover works everything out again (its opening, its clock): what the page reads from hooks that
    // announce nothing is read again.
    virtual void recompute() {}

signals:
    void changed();
};

} // namespace tarnwick
