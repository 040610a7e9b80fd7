#include "agents/DiagnosticsSymbols.h"

namespace tarnwick {

namespace {

struct Symbol {
    const char *name;
    const char *fill;
    const char *mark;
};

constexpr const char *disc = "M12 2.5a9.5 9.5 0 1 1 0 19a9.5 9.5 0 1 1 0-19Z";

constexpr Symbol symbols[] = {
    {"checkmark.circle.fill", disc, "M7.6 12.4l3 3 5.8-6.3"},
    {"xmark.circle.fill", disc, "M8.7 8.7l6.6 6.6M15.3 8.7l-6.6 6.6"},
    {"minus.circle.fill", disc, "M7.5 12h9"},
    {"exclamationmark.triangle.fill", "M12 2.6l10.2 18H1.8Z", "M12 9.2v4.9M12 17.1v.4"},
    {"circle", "", "M12 3.5a8.5 8.5 0 1 1 0 17a8.5 8.5 0 1 1 0-17Z"},
    {"checkmark", "", "M5.5 12.5l4.2 4.2 8.8-9.4"},
    {"doc.on.doc", "", "M8.5 7.5v-3h11v12h-3M4.5 7.5h12v12h-12Z"},
    {"doc.text.magnifyingglass", "",
     "M13 20.5H5.5v-17h8l4 4v3.5M13.5 3.5v4h4M8.5 9.5h4M8.5 13h3M16.5 13.5a2.8 2.8 0 1 1 0 5.6a2.8 2.8 0 1 1 "
     "0-5.6ZM18.6 18.6l2.4 2.4"},
};

const Symbol *find(const QString &name) {
    for (const Symbol &symbol : symbols) {
        if (name == QLatin1String(symbol.name)) {
            return &symbol;
        }
    }
    return nullptr;
}

} // namespace

QString DiagnosticsSymbols::fillPath(const QString &name) {
    const Symbol *symbol = find(name);
    return symbol != nullptr ? QString::fromLatin1(symbol->fill) : QString();
}

QString DiagnosticsSymbols::markPath(const QString &name) {
    const Symbol *symbol = find(name);
    return symbol != nullptr ? QString::fromLatin1(symbol->mark) : QString();
}

} // namespace tarnwick

#include "moc_DiagnosticsSymbols.cpp"
