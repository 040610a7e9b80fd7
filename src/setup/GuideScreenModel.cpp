#include "GuideScreenModel.h"

#include "SetupGuide.h"

#include <QMetaMethod>

namespace tarnwick {

QObject *GuideScreenModel::guideObject() const {
    return guide_;
}

void GuideScreenModel::setGuideObject(QObject *guide) {
    setGuide(qobject_cast<SetupGuide *>(guide));
}

void GuideScreenModel::setGuide(SetupGuide *guide) {
    if (guide_ == guide) {
        return;
    }
    for (const QMetaObject::Connection &connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    guide_ = guide;
    if (guide != nullptr) {
        // Every signal the guide publishes redraws the screen.
        const QMetaMethod changedSignal = QMetaMethod::fromSignal(&GuideScreenModel::changed);
        const QMetaObject *meta = &SetupGuide::staticMetaObject;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0) {
                connections_.append(connect(guide, method, this, changedSignal));
            }
        }
    }
    guideSet();
    emit changed();
}

void GuideScreenModel::setStepState(QObject *state) {
    if (stepState_ == state) {
        return;
    }
    disconnect(stepStateConnection_);
    stepState_ = state;
    if (state != nullptr) {
        const int changedIndex = state->metaObject()->indexOfSignal("changed()");
        if (changedIndex >= 0) {
            stepStateConnection_ = connect(state, state->metaObject()->method(changedIndex), this,
                                           QMetaMethod::fromSignal(&GuideScreenModel::changed));
        }
    }
    emit changed();
}

QString GuideScreenModel::problem() const {
    return guide_ != nullptr ? guide_->problemText() : QString();
}

} // namespace tarnwick

#include "moc_GuideScreenModel.cpp"
