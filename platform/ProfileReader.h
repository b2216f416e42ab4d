#pragma once

#include <QString>

// Reads values of an INI file with the settings file's rules (see
// ProfileString.h). A missing or unreadable file reads as an empty one.
class ProfileReader
{
public:
    explicit ProfileReader(const QString& path);
    QString readString(const QString& section, const QString& key, const QString& fallback) const;

private:
    QString m_text;
};
