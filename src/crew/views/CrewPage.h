#pragma once

#include "crew/views/CrewFileKind.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <variant>

namespace tarnwick {

// A page of the crew feature in the shell window. The pages about one member, run or report carry what they
// show; two pages are equal when they are the same case with equal values, and hash over the same.
class CrewPage {
public:
    enum class Case { changes, file, assign, run, report, submit, update, overview, calendar, digest, hire };

    struct File {
        QString member;
        CrewFileKind kind = CrewFileKind::ledger;
        bool operator==(const File &) const = default;
    };
    struct Assign {
        QString first;
        QString second;
        bool operator==(const Assign &) const = default;
    };
    struct Run {
        QUuid id;
        QDateTime date;
        bool operator==(const Run &) const = default;
    };
    struct Report {
        QString member;
        QUuid id;
        bool operator==(const Report &) const = default;
    };
    // Nothing (the fixed pages), a member (changes, submit, update) or one of the records above.
    using Payload = std::variant<std::monostate, QString, File, Assign, Run, Report>;

    // The overview.
    CrewPage() = default;

    static CrewPage changes(const QString &member) { return {Case::changes, member}; }
    static CrewPage file(const QString &member, CrewFileKind kind) { return {Case::file, File{member, kind}}; }
    static CrewPage assign(const QString &first, const QString &second) {
        return {Case::assign, Assign{first, second}};
    }
    static CrewPage run(const QUuid &id, const QDateTime &date) { return {Case::run, Run{id, date}}; }
    static CrewPage report(const QString &member, const QUuid &id) { return {Case::report, Report{member, id}}; }
    static CrewPage submit(const QString &member) { return {Case::submit, member}; }
    static CrewPage update(const QString &member) { return {Case::update, member}; }
    static CrewPage overview() { return {Case::overview, {}}; }
    // The case as a word: "overview", "calendar", "file", ... (what the views switch on and logs name).
    static QString caseName(Case which);
    static CrewPage calendar() { return {Case::calendar, {}}; }
    static CrewPage digest() { return {Case::digest, {}}; }
    static CrewPage hire() { return {Case::hire, {}}; }

    Case kind() const { return case_; }
    const Payload &payload() const { return payload_; }

    bool operator==(const CrewPage &) const = default;

private:
    CrewPage(Case which, Payload payload)
        : case_(which)
        , payload_(std::move(payload)) {}

    Case case_ = Case::overview;
    Payload payload_;
};

// The case's position, then every value the page carries, in order.
size_t qHash(const CrewPage &page, size_t seed = 0) noexcept;

} // namespace tarnwick
