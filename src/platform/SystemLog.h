#pragma once

#include <QString>

namespace tarnwick::platform {

// Lines for the system's log. They go through syslog(3) under the identifier "com.tarnwick.mac", so the
// journal files them with SYSLOG_IDENTIFIER=com.tarnwick.mac; the category leads the message
// ("notifications: ...") since syslog has no field of its own for it.
//
// write() is virtual so a component can be handed a recording log in tests; the application hands out
// plain instances. Safe from any thread (syslog(3) is).
class SystemLog {
public:
    enum class Level {
        standard, // the default level: an outcome worth keeping (syslog LOG_NOTICE)
        error,    // something failed (syslog LOG_ERR)
    };

    static constexpr const char *identifier = "com.tarnwick.mac";

    explicit SystemLog(QString category);
    virtual ~SystemLog();
    SystemLog(const SystemLog &) = delete;
    SystemLog &operator=(const SystemLog &) = delete;

    QString category() const { return category_; }

    virtual void write(Level level, const QString &message);

    // "<category>: <message>", the text handed to syslog(3).
    QString line(const QString &message) const;

private:
    QString category_;
};

} // namespace tarnwick::platform
