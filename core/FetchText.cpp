#include "FetchText.h"

namespace fetch
{

QString joinEntries(const QStringList& entries)
{
    QString text;
    for (const QString& entry : entries) {
        text += entry;
        text += u"\r\n";
    }
    return text;
}

} // namespace fetch
