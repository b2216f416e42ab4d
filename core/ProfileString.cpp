/*
 * Finds one value in INI text in a single pass over its lines. A bracketed line switches the
 * wanted section on, or ends the search once it was on. Inside the section, the first line whose
 * name before '=' matches the key gives the value, compared in any letter case and stripped of one
 * pair of matching quotes.
 */
#include "ProfileString.h"

#include "LineBreaks.h"

namespace profile
{
namespace
{

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QStringView unquoted(QStringView value)
{
    // Both ends must hold the same mark, and be two characters apart at least: "'a'" gives a,
    // while a lone "'" or "'a\"" stays as it is.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString readString(QStringView iniText, QStringView section, QStringView key,
                   const QString& fallback)
{
    bool seenSection = false;
    bool inSection = false;
    for (QStringView line : linebreaks::splitLines(iniText)) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            if (inSection)
                break; // only the first matching section counts
            const qsizetype close = line.indexOf(u']');
            // Without a ']' the name runs to the line's end, so "[Main" reads as Main.
            const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = !seenSection && sameName(name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        // Lines before the section, and lines beginning with ';', are skipped.
        if (!inSection || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || !sameName(line.first(equals).trimmed(), key))
            continue;
        // A NUL ends the value, as it ends the line for the system's reader.
        QStringView value = line.sliced(equals + 1);
        if (const qsizetype nul = value.indexOf(QChar(0)); nul >= 0)
            value = value.first(nul);
        // Trimmed first, then unquoted, then cut to kProfileValueMax characters.
        return unquoted(value.trimmed()).left(kProfileValueMax).toString();
    }
    return fallback;
}

} // namespace profile
