#pragma once

#include "setup/SetupGuide.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QUrl>

#include <memory>

namespace tarnwick::test {

// What the counter's step shows: how often the user was counted in.
class CounterState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    int count() const { return count_; }
    void add() {
        ++count_;
        emit changed();
    }
signals:
    void changed();

private:
    int count_ = 0;
};

// A feature from outside the guide's folder, written as a newcomer would: a counter whose one setup step counts
// the user in. Its screen is a QML file of its own (written into `folder`), its state an object the screen shows;
// the guide learns of it only through its definition.
struct CounterFeature {
    static inline const SetupGuide::Step step{QStringLiteral("counter")};

    QUrl screen;
    std::shared_ptr<CounterState> state = std::make_shared<CounterState>();

    explicit CounterFeature(const QString &folder) {
        const QString path = QDir(folder).filePath(QStringLiteral("CounterScreen.qml"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("import QtQuick\n"
                       "Text {\n"
                       "    property QtObject guide: null\n"
                       "    property QtObject counter: null\n"
                       "    objectName: \"counterScreen\"\n"
                       "    text: \"Counted \" + (counter ? counter.count : 0)\n"
                       "}\n");
        }
        screen = QUrl::fromLocalFile(path);
    }

    static QCoro::Task<void> counted() { co_return; }

    void addGuideStep(SetupGuide::Environment &env) const {
        SetupGuide::StepDefinition definition;
        definition.step = step;
        definition.title = QStringLiteral("Counter");
        definition.screen = screen;
        definition.screenProperties = {{QStringLiteral("counter"), QVariant::fromValue<QObject *>(state.get())}};
        definition.state = state;
        CounterState *const counter = state.get(); // kept by the definition
        definition.apply = [counter](SetupGuide &guide) {
            counter->add();
            guide.record(SetupGuide::Outcome::on(QStringLiteral("Counted ") + QString::number(counter->count())));
            return counted();
        };
        definition.buttons = [counter](const SetupGuide &) {
            return SetupGuide::Buttons{counter->count() == 0 ? QStringLiteral("Count me in")
                                                             : QStringLiteral("Count again")};
        };
        env.addStep(std::move(definition));
    }
};

} // namespace tarnwick::test
