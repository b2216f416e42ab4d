#pragma once

#include <QString>

// The fetch text: the one entry of a fetch (a page body or one error line)
// followed by CR LF.
namespace fetch
{

inline const QString kRedirectFailedPrefix = QStringLiteral("Ошибка при получении нового адреса.");
inline const QString kOtherStatusPrefix = QStringLiteral("Ошибка другого вида, не 302:");
inline const QString kFailurePrefix = QStringLiteral("Ошибка: ");

// The entry with CR LF appended in place: a page of many megabytes is not
// copied for it.
QString fetchText(QString entry);

} // namespace fetch
