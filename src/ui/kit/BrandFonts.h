#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <optional>

namespace tarnwick {

class DebugLog;

// The brand typefaces, shipped as resources of the app: Schibsted Grotesk (a variable sans face,
// split into a Latin file and an extended-Latin file) and JetBrains Mono. The files are registered
// with QFontDatabase the first time a brand font is asked for, once per process; sans fonts are built
// per (size, weight, tabular) and kept in a cache that only grows. When the faces cannot be used every
// sans request gets the system font of the same size and weight.
//
// The shared instance reads ":/fonts"; tests make instances on folders of their own. Main thread only.
class BrandFonts {
public:
    struct FontFile {
        QString resource;
        QString extension;
        QString fileName() const { return resource + QLatin1Char('.') + extension; }
    };
    // The sans face's Latin file: the face of every sans font. Registered.
    static inline const FontFile latinFile{QStringLiteral("SchibstedGrotesk-latin"), QStringLiteral("woff2")};
    // The sans face's extended-Latin file: only the fallback for characters outside the Latin file, under a
    // family of its own (the build lays it out renamed). A file naming the Latin family is never registered.
    static inline const FontFile latinExtFile{QStringLiteral("SchibstedGrotesk-latin-ext"), QStringLiteral("woff2")};
    // Static cuts of the sans face's named weights (medium to black), of the Latin and the extended-Latin
    // file: the font database makes only the regular instance of a variable file, and a synthetic bold
    // of it for every heavier weight. Registered with their file when present; their absence is not logged.
    static const QList<FontFile> &latinWeightFiles();
    static const QList<FontFile> &latinExtWeightFiles();
    // The monospaced face, used by its family name. Registered.
    static inline const FontFile monoFile{QStringLiteral("JetBrainsMono"), QStringLiteral("ttf")};
    // Heavier cuts of the monospaced face, registered when present (the Debian package ships static
    // instances rather than one variable file); their absence is not logged.
    static const QList<FontFile> &monoWeightFiles();
    static inline const QString monoFamily = QStringLiteral("JetBrains Mono");
    // The OpenType weight axis tag "wght" packed big-endian.
    static constexpr quint32 weightAxis = 2003265652;
    // Where the app's embedded font resources lie.
    static inline const QString resourceFolder = QStringLiteral(":/fonts");

    // Fonts read from `folder` (a resource path or a directory); log lines go to `log`.
    BrandFonts(QString folder, DebugLog &log);
    ~BrandFonts();
    BrandFonts(const BrandFonts &) = delete;
    BrandFonts &operator=(const BrandFonts &) = delete;

    // The app's fonts: the embedded resources, logging to DebugLog::shared().
    static BrandFonts &shared();

    // The three entry points of every view, on the shared instance.
    static QFont sans(double size, int weight = QFont::Normal);
    static QFont mono(double size, int weight = QFont::Normal);
    static QFont sansNS(double size, int weight = QFont::Normal, bool tabular = false);

    // Axis value of a weight: 500 medium, 600 semibold, 700 bold, 800 heavy, 900 black, 400 for
    // every other weight (thin, light, regular, and values between the named ones).
    static double axisWeight(int weight);
    // The cache key: size "/" weight "/" tabular, numbers as the shortest text that reads back to the
    // same double with ".0" on whole numbers: 13, 400, false gives "13.0/400.0/false".
    static QString fontKey(double size, double weight, bool tabular);
    // A double as that shortest text ("13.0", "12.5", "600.0").
    static QString doubleText(double value);

    // Whether the Latin and mono files registered; the registration runs on the first call only.
    bool registered();
    // The brand sans font at `size` and axis weight `weight`, or nothing when the faces are not usable.
    std::optional<QFont> font(double size, double weight, bool tabular);
    QFont sansFont(double size, int weight);
    QFont monoFont(double size, int weight);
    QFont sansNSFont(double size, int weight, bool tabular);
    int cachedFontCount() const { return static_cast<int>(cache_.size()); }
    // The family names the Latin and extended-Latin files brought; empty when absent or unreadable.
    QString latinFamily();
    QString latinExtFamily();

private:
    bool registerFonts();
    // Adds the file to the application's fonts; the families it brought, or nothing when it is not
    // there (missing) or holds no font (error text set).
    std::optional<QStringList> addFile(const FontFile &file, QString *error);
    // The file's bytes, or nothing when it is not there; empty with the error text set when it cannot be read.
    std::optional<QByteArray> readFile(const FontFile &file, QString *error) const;
    // Adds font data to the application's fonts: the families it brought, or none (error text set).
    static QStringList addData(const QByteArray &data, QString *error);
    // Registers an extended-Latin file when it brings a family other than the Latin one: that family, or
    // empty when the file is absent, unreadable, not a font or named like the Latin family.
    QString addFallbackFile(const FontFile &file);
    void loadSansFamilies();

    QString folder_;
    DebugLog *log_;
    std::optional<bool> registered_;
    bool sansLoaded_ = false;
    QString latinFamily_;
    QString latinExtFamily_;
    QHash<QString, QFont> cache_;
};

} // namespace tarnwick
