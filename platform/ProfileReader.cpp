/*
 * Reads the whole file once, when constructed, decoding it as text; every readString() then looks
 * up that stored text through profile::readString.
 */
#include "ProfileReader.h"

#include "ProfileString.h"
#include "TextDecoding.h"

#include <QFile>

ProfileReader::ProfileReader(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_text = text::decodeTextFile(file.readAll());
}

QString ProfileReader::readString(const QString& section, const QString& key,
                                  const QString& fallback) const
{
    return profile::readString(m_text, section, key, fallback);
}
