#pragma once

#include <QString>
#include <QStringView>

// Reading one value of an INI text the way the settings file is read:
// section and key names match in any letter case; the first matching section
// and the first matching key in it count; blanks around names and values are
// dropped; a value wholly enclosed in a pair of matching quotation marks loses
// the pair; a value is cut to kProfileValueMax characters. The fallback is
// returned only when the section or the key is absent: a key present with an
// empty value gives the empty string.
namespace profile
{

inline constexpr qsizetype kProfileValueMax = 2047;

QString readString(QStringView iniText, QStringView section, QStringView key,
                   const QString& fallback);

} // namespace profile
