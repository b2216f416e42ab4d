#include "WindowStyle.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRawFont>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>

namespace
{

// Free fonts with the metrics of the fonts the windows were laid out for,
// as Debian's fonts-wine installs them (not registered with the system's
// font configuration, so they are loaded by the program itself).
QString metricCompatibleFile(const QString& family)
{
    if (family == QLatin1String("Tahoma"))
        return QStringLiteral("tahoma.ttf");
    if (family == QLatin1String("MS Sans Serif"))
        return QStringLiteral("ms_sans_serif.ttf");
    return {};
}

// Loads the family from its metric-compatible file; tried once a family.
void loadFamily(const QString& family)
{
    static QSet<QString> tried;
    const QString file = metricCompatibleFile(family);
    if (file.isEmpty() || tried.contains(family))
        return;
    tried.insert(family);
    const QStringList shareFolders =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& share : shareFolders) {
        if (QFontDatabase::addApplicationFont(
                QDir(share).filePath(QStringLiteral("wine/fonts/") + file)) >= 0)
            return;
    }
}

bool available(const QString& family)
{
    if (!QFontDatabase::hasFamily(family))
        loadFamily(family);
    return QFontDatabase::hasFamily(family);
}

QFont sized(const QString& family, int pointSize)
{
    QFont font(family);
    font.setPointSize(pointSize);
    return font;
}

} // namespace

int lineHeight(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() < 78 || head.size() < 20)
        return QFontMetrics(font).height();
    const auto word = [](const QByteArray& table, int offset) {
        return qFromBigEndian<quint16>(table.constData() + offset);
    };
    const double unitsPerEm = word(head, 18);
    const int pixels = QFontInfo(font).pixelSize();
    if (unitsPerEm <= 0)
        return QFontMetrics(font).height();
    return qRound(word(os2, 74) * pixels / unitsPerEm) +
           qRound(word(os2, 76) * pixels / unitsPerEm);
}

QSize labelSize(const QLabel* label)
{
    return {label->sizeHint().width(), lineHeight(label->font())};
}

QFont windowFont(const QString& family, int pointSize)
{
    if (available(family))
        return sized(family, pointSize);
    // MS Sans Serif and Tahoma share their metrics closely enough for the
    // layout of a window.
    if (family == QLatin1String("MS Sans Serif") && available(QStringLiteral("Tahoma")))
        return sized(QStringLiteral("Tahoma"), pointSize);
    // The common sans fonts run wider than the narrow fonts the windows were
    // laid out for; set a little condensed, their captions fit the same sizes.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    font.setStretch(QFont::SemiCondensed);
    return font;
}
