#pragma once

#include <QString>
#include <QStringList>

// The fetch text: each entry (a page body or one error line) followed by CR LF.
namespace fetch
{

inline const QString kRedirectFailedPrefix = QStringLiteral("Ошибка при получении нового адреса.");
inline const QString kOtherStatusPrefix = QStringLiteral("Ошибка другого вида, не 302:");
inline const QString kFailurePrefix = QStringLiteral("Ошибка: ");

QString joinEntries(const QStringList& entries);

} // namespace fetch
