#include "WindowStyle.h"

#include <QFontDatabase>

QFont windowFont(const QString& family, int pointSize)
{
    if (QFontDatabase::hasFamily(family)) {
        QFont font(family);
        font.setPointSize(pointSize);
        return font;
    }
    // The common sans fonts run wider than the narrow fonts the windows were
    // laid out for; set a little condensed, their captions fit the same sizes.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    font.setStretch(QFont::SemiCondensed);
    return font;
}
