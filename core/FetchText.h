#pragma once

#include <QString>
#include <QStringView>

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

// A status of the redirects browsers follow: 301, 302, 303, 307, 308.
bool isRedirect(int status);

// The client's words for an address of a scheme it does not speak.
QString schemeNotLoaded(QStringView scheme);

// The HTTP library's words for a failure without the time a step took
// ("after 0 ms"), which differs from one try to the next.
QString withoutElapsedTime(QString detail);

// Why a certificate is not trusted, from the TLS library's words: in Russian
// for the common reasons, as the library says it for the rest.
QString certificateReason(const QString& detail);

// What the box after a failed import tells the user, from the fetch's error
// line (a prefix above and its message) and the address as typed: that the
// page was not loaded, why in plain words (the status a server answered
// with, without its protocol, or the cause of the failure), and the address.
// The prefixes are the extraction's; the user never sees them.
// `settingsFile` is the full path of the settings file while https and the
// redirects of today's web are off there, and empty while they are on: a
// failure they would have avoided (an https address, a redirect not
// followed) then says which line of that file turns them on.
QString failureForUser(const QString& failureLine, const QString& address,
                       const QString& settingsFile);

// What an empty list says when a page came without a link between the two
// markers.
QString noLinksNote(const QString& searchStart, const QString& searchEnd);

} // namespace fetch
