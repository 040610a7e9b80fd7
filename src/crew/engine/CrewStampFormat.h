#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace tarnwick {

// A fixed UTC date stamp of the crew's file names: one ICU pattern in the POSIX English locale, read without
// leniency. Each of the two stamps is made once and then shared by every thread (under a lock of its own,
// since an ICU formatter is not safe to use from two threads at once).
class CrewStampFormat {
public:
    // "yyyyMMdd'T'HHmmss.SSS'Z'": the stored versions of the crew's history.
    static const CrewStampFormat &versions();
    // "yyyyMMdd'T'HHmmss'Z'": the digest files.
    static const CrewStampFormat &digests();

    QString format(const QDateTime &date) const;
    // The date of `text` when the whole of it is a stamp of this pattern exactly, else nothing.
    std::optional<QDateTime> parse(const QString &text) const;

    explicit CrewStampFormat(const char16_t *pattern);
    ~CrewStampFormat();
    CrewStampFormat(const CrewStampFormat &) = delete;
    CrewStampFormat &operator=(const CrewStampFormat &) = delete;

private:
    struct Formatter;
    std::unique_ptr<Formatter> formatter_;
};

} // namespace tarnwick
