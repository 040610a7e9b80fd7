#include "BrandFonts.h"

#include "service/DebugLog.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>
#include <charconv>

namespace tarnwick {

namespace {

// The design's sizes are device-independent pixels (one per point at 1x). Qt turns points into pixels at the
// screen's logical 96 dpi, so a design size maps to three quarters of it in Qt's points: 13 stays 13 px, and a
// desktop that raises its font dpi still scales the text as its user asked.
double qtPoints(double designSize) {
    return designSize * 72.0 / 96.0;
}

QFont::Weight qtWeight(double weight) {
    return static_cast<QFont::Weight>(std::clamp(qRound(weight), 1, 1000));
}

QFont systemFont(QFontDatabase::SystemFont kind, double size, int weight) {
    QFont font = QFontDatabase::systemFont(kind);
    if (size > 0) {
        font.setPointSizeF(qtPoints(size));
    }
    font.setWeight(qtWeight(weight));
    return font;
}

} // namespace

const QList<BrandFonts::FontFile> &BrandFonts::monoWeightFiles() {
    static const QList<FontFile> files{
        {QStringLiteral("JetBrainsMono-Medium"), QStringLiteral("ttf")},
        {QStringLiteral("JetBrainsMono-SemiBold"), QStringLiteral("ttf")},
        {QStringLiteral("JetBrainsMono-Bold"), QStringLiteral("ttf")},
    };
    return files;
}

namespace {

QList<BrandFonts::FontFile> sansCuts(const QString &resource) {
    QList<BrandFonts::FontFile> files;
    for (const char *cut : {"Medium", "SemiBold", "Bold", "ExtraBold", "Black"}) {
        files.append({resource + QLatin1Char('-') + QLatin1String(cut), QStringLiteral("woff2")});
    }
    return files;
}

} // namespace

const QList<BrandFonts::FontFile> &BrandFonts::latinWeightFiles() {
    static const QList<FontFile> files = sansCuts(latinFile.resource);
    return files;
}

const QList<BrandFonts::FontFile> &BrandFonts::latinExtWeightFiles() {
    static const QList<FontFile> files = sansCuts(latinExtFile.resource);
    return files;
}

BrandFonts::BrandFonts(QString folder, DebugLog &log)
    : folder_(std::move(folder))
    , log_(&log) {}

BrandFonts::~BrandFonts() = default;

BrandFonts &BrandFonts::shared() {
    static BrandFonts fonts(resourceFolder, DebugLog::shared());
    return fonts;
}

QFont BrandFonts::sans(double size, int weight) {
    return shared().sansFont(size, weight);
}

QFont BrandFonts::mono(double size, int weight) {
    return shared().monoFont(size, weight);
}

QFont BrandFonts::sansNS(double size, int weight, bool tabular) {
    return shared().sansNSFont(size, weight, tabular);
}

double BrandFonts::axisWeight(int weight) {
    switch (weight) {
    case QFont::Medium:
        return 500;
    case QFont::DemiBold:
        return 600;
    case QFont::Bold:
        return 700;
    case QFont::ExtraBold:
        return 800;
    case QFont::Black:
        return 900;
    default:
        return 400;
    }
}

QString BrandFonts::doubleText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return QString::number(value);
    }
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
    // Whole numbers keep a ".0"; exponents, infinities and NaN are written as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString BrandFonts::fontKey(double size, double weight, bool tabular) {
    return doubleText(size) + QLatin1Char('/') + doubleText(weight) + QLatin1Char('/') +
           (tabular ? QStringLiteral("true") : QStringLiteral("false"));
}

bool BrandFonts::registered() {
    if (!registered_) {
        registered_ = registerFonts();
    }
    return *registered_;
}

std::optional<QByteArray> BrandFonts::readFile(const FontFile &file, QString *error) const {
    QFile in(folder_ + QLatin1Char('/') + file.fileName());
    if (!in.exists()) {
        return std::nullopt;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return QByteArray();
    }
    return in.readAll();
}

QStringList BrandFonts::addData(const QByteArray &data, QString *error) {
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) {
        // The font database gives no reason.
        *error = QStringLiteral("unknown error");
        return {};
    }
    return QFontDatabase::applicationFontFamilies(id);
}

std::optional<QStringList> BrandFonts::addFile(const FontFile &file, QString *error) {
    const std::optional<QByteArray> data = readFile(file, error);
    if (!data) {
        return std::nullopt;
    }
    if (!error->isEmpty()) {
        return QStringList();
    }
    return addData(*data, error);
}

bool BrandFonts::registerFonts() {
    bool result = true;
    for (const FontFile *file : {&latinFile, &monoFile}) {
        QString error;
        const std::optional<QStringList> families = addFile(*file, &error);
        if (!families) {
            log_->log(QStringLiteral("BrandFonts: ") + file->resource + QLatin1Char('.') + file->extension +
                      QStringLiteral(" missing from bundle, using system font"));
            result = false;
            continue;
        }
        if (families->isEmpty()) {
            log_->log(QStringLiteral("BrandFonts: failed to register ") + file->resource + QStringLiteral(": ") +
                      (error.isEmpty() ? QStringLiteral("unknown error") : error));
            result = false;
            continue;
        }
        if (file == &latinFile) {
            latinFamily_ = families->constFirst();
            for (const FontFile &weightFile : latinWeightFiles()) {
                QString ignored;
                addFile(weightFile, &ignored);
            }
        } else {
            for (const FontFile &weightFile : monoWeightFiles()) {
                QString ignored;
                addFile(weightFile, &ignored);
            }
        }
    }
    return result;
}

void BrandFonts::loadSansFamilies() {
    if (sansLoaded_) {
        return;
    }
    sansLoaded_ = true;
    // The extended-Latin file only serves as a fallback family behind the Latin one, so it must bring a family
    // of its own. The font database keeps one face per family and style: a file naming the Latin file's family
    // would be registered as the same face and, being added later, take that face's place, leaving the brand
    // face with the extended file's few basic-Latin glyphs (its "A") and every other letter to the system
    // fallback. Such a file is therefore never registered; characters outside Latin then come from the
    // system fallback. Its family is read from the file itself before anything is added.
    latinExtFamily_ = addFallbackFile(latinExtFile);
    if (!latinExtFamily_.isEmpty()) {
        for (const FontFile &weightFile : latinExtWeightFiles()) {
            addFallbackFile(weightFile);
        }
    }
}

QString BrandFonts::addFallbackFile(const FontFile &file) {
    QString error;
    const std::optional<QByteArray> data = readFile(file, &error);
    if (!data || !error.isEmpty()) {
        return {};
    }
    const QString family = QRawFont(*data, 12).familyName();
    if (family.isEmpty() || family.compare(latinFamily_, Qt::CaseInsensitive) == 0) {
        return {};
    }
    const int id = QFontDatabase::addApplicationFontFromData(*data);
    if (id < 0) {
        return {};
    }
    // The database may read a name the raw font did not show (a typographic family beside the legacy one).
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    const bool takesLatinPlace = std::any_of(families.cbegin(), families.cend(), [this](const QString &name) {
        return name.compare(latinFamily_, Qt::CaseInsensitive) == 0;
    });
    if (families.isEmpty() || takesLatinPlace) {
        QFontDatabase::removeApplicationFont(id);
        return {};
    }
    return families.constFirst();
}

QString BrandFonts::latinFamily() {
    registered();
    return latinFamily_;
}

QString BrandFonts::latinExtFamily() {
    if (registered()) {
        loadSansFamilies();
    }
    return latinExtFamily_;
}

std::optional<QFont> BrandFonts::font(double size, double weight, bool tabular) {
    if (!registered() || latinFamily_.isEmpty()) {
        return std::nullopt;
    }
    const QString key = fontKey(size, weight, tabular);
    if (const auto cached = cache_.constFind(key); cached != cache_.constEnd()) {
        return *cached;
    }
    loadSansFamilies();
    QFont font;
    QStringList families{latinFamily_};
    if (!latinExtFamily_.isEmpty()) {
        families << latinExtFamily_;
    }
    font.setFamilies(families);
    if (size > 0) {
        font.setPointSizeF(qtPoints(size));
    }
    // The closest instance the font database has for the weight.
    font.setWeight(qtWeight(weight));
    cache_.insert(key, font);
    return font;
}

QFont BrandFonts::sansFont(double size, int weight) {
    if (std::optional<QFont> brand = font(size, axisWeight(weight), false)) {
        return *brand;
    }
    return systemFont(QFontDatabase::GeneralFont, size, weight);
}

QFont BrandFonts::sansNSFont(double size, int weight, bool tabular) {
    if (std::optional<QFont> brand = font(size, axisWeight(weight), tabular)) {
        return *brand;
    }
    // Without the brand face, aligned digits come from the fixed-pitch system font.
    return systemFont(tabular ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont, size, weight);
}

QFont BrandFonts::monoFont(double size, int weight) {
    registered();
    QFont font(monoFamily);
    if (size > 0) {
        font.setPointSizeF(qtPoints(size));
    }
    font.setWeight(qtWeight(weight));
    return font;
}

} // namespace tarnwick
