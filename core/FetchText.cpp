#include "FetchText.h"

namespace fetch
{

QString fetchText(QString entry)
{
    entry += u"\r\n";
    return entry;
}

} // namespace fetch
