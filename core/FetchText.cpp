/*
 * Turns what a fetch reports into text: the fetch entry with CR LF appended, a library message
 * without its elapsed time, a certificate complaint in Russian, and the text of the box after a
 * failed import. failureForUser recognises a failure line by its prefix, cuts the prefix off and
 * sends the rest through the helpers of the anonymous namespace, which reduce a status line to its
 * code and words or lower the first letter of a message. When a settings path is given and the
 * failure is a redirect or a refused https address, it appends the line of that file that turns
 * them on.
 */
#include "FetchText.h"

#include <QRegularExpression>

namespace fetch
{

namespace
{

// The status of a server's status line as it came, "HTTP/1.1 404 Not
// Found", without its protocol: "404 Not Found".
QString statusOf(const QString& statusLine)
{
    // A line that is not a status line, or holds no blank, comes back only trimmed; "HTTP/1.1 404
    // Not Found" has its blank at 8, so the slice gives "404 Not Found".
    QString status = statusLine.trimmed();
    const qsizetype blank = status.indexOf(u' ');
    if (status.startsWith(u"HTTP/") && blank > 0)
        status = status.sliced(blank + 1).trimmed();
    return status;
}

QString statusAnswered(const QString& statusLine)
{
    return QStringLiteral("сервер ответил ") + statusOf(statusLine);
}

// The code of an HTTP status line, or 0.
int statusCode(const QString& statusLine)
{
    if (!statusLine.startsWith(u"HTTP/"))
        return 0;
    // "HTTP/1.1 302 Found" gives "302 Found", its first word "302" and so 302; a first word that
    // is not a number also gives 0, through toInt.
    return statusOf(statusLine).section(u' ', 0, 0).toInt();
}

bool isHttpsRefused(QStringView message)
{
    // The whole trimmed message must equal the sentence schemeNotLoaded builds for https, in any
    // letter case; a longer message that merely contains it does not count.
    return message.trimmed().compare(schemeNotLoaded(u"https"), Qt::CaseInsensitive) == 0;
}

// A message of the client as the second half of a sentence: its first letter
// small, unless the word is an abbreviation ("HTTP").
QString inSentence(QString message)
{
    // "Connection refused" becomes "connection refused", while "HTTP error" and messages shorter
    // than two characters stay as they are.
    if (message.size() >= 2 && message[0].isUpper() && message[1].isLower())
        message[0] = message[0].toLower();
    return message;
}

QString cause(const QString& message)
{
    return message.startsWith(u"HTTP/") ? statusAnswered(message) : inSentence(message);
}

const QString kHttpsOff = QStringLiteral("адреса https выключены в настройках");

QString redirectOff(const QString& statusLine)
{
    return QStringLiteral("сервер переадресовал на другой адрес (%1), а такие переадресации "
                          "выключены в настройках")
        .arg(statusOf(statusLine));
}

} // namespace

QString fetchText(QString entry)
{
    // The entry is taken by value, so appending here changes only this copy, which is then
    // returned.
    entry += u"\r\n";
    return entry;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString withoutElapsedTime(QString detail)
{
    // Static, so the pattern is compiled once; "Host not found after 0 ms" becomes "Host not
    // found".
    static const QRegularExpression elapsed(
        QStringLiteral("\\s+after\\s+\\d+\\s*(?:ms|milliseconds)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return detail.remove(elapsed).trimmed();
}

QString certificateReason(const QString& detail)
{
    const auto says = [&detail](const char* words) {
        return detail.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    // The first test that matches decides, so a detail naming both "expired" and "issuer" gets the
    // expiry reason; a detail matching none comes back unchanged.
    if (says("expired"))
        return QStringLiteral("срок его действия истёк");
    if (says("not yet valid"))
        return QStringLiteral("срок его действия ещё не начался");
    if (says("issuer") || says("certificate chain"))
        return QStringLiteral("его издатель не из числа доверенных");
    if (says("self-signed") || says("self signed"))
        return QStringLiteral("он подписан сам собой");
    if (says("subject name") || says("host name"))
        return QStringLiteral("он выдан для другого имени сервера");
    return detail;
}

QString schemeNotLoaded(QStringView scheme)
{
    return QStringLiteral("Адреса вида «%1» не загружаются").arg(scheme);
}

QString failureForUser(const QString& failureLine, const QString& address,
                       const QString& settingsFile)
{
    // An empty path means https and redirects are on, so no failure is blamed on the settings.
    const bool httpsOff = !settingsFile.isEmpty();
    QString heading = QStringLiteral("Страница не загружена");
    QString why;
    // Set when the failure is one that https and redirects turned on avoid.
    bool settingInTheWay = false;
    // The prefixes are tested in this order; a line with none of them is taken whole as the cause.
    if (failureLine.startsWith(kOtherStatusPrefix)) {
        const QString statusLine = failureLine.sliced(kOtherStatusPrefix.size());
        // With a settings path, "…не 302:HTTP/1.1 301 Moved" gives status 301, a redirect, so the
        // text explains the setting instead of the status.
        settingInTheWay = httpsOff && isRedirect(statusCode(statusLine));
        why = settingInTheWay ? redirectOff(statusLine) : statusAnswered(statusLine);
    } else if (failureLine.startsWith(kRedirectFailedPrefix)) {
        heading += QStringLiteral(" после переадресации");
        const QString message = failureLine.sliced(kRedirectFailedPrefix.size());
        // A status answered to the redirect is tested before the refused https address.
        if (httpsOff && isRedirect(statusCode(message))) {
            settingInTheWay = true;
            why = redirectOff(message);
        } else if (httpsOff && isHttpsRefused(message)) {
            settingInTheWay = true;
            why = QStringLiteral("новый адрес начинается с https://, а ") + kHttpsOff;
        } else {
            why = cause(message);
        }
    } else if (failureLine.startsWith(kFailurePrefix)) {
        const QString message = failureLine.sliced(kFailurePrefix.size());
        settingInTheWay = httpsOff && isHttpsRefused(message);
        why = settingInTheWay ? kHttpsOff : cause(message);
    } else {
        why = cause(failureLine);
    }
    why = why.trimmed();
    // An empty reason leaves the heading alone, and a final period is added only when the text
    // lacks one.
    QString text = why.isEmpty() ? heading : heading + QStringLiteral(": ") + why;
    if (!text.endsWith(u'.'))
        text += u'.';
    if (settingInTheWay) {
        text += QStringLiteral("\nЧтобы программа загружала адреса https и шла по переадресациям, "
                               "добавьте строку https=1 в раздел [param] файла %1 и запустите "
                               "программу заново.")
                    .arg(settingsFile);
    }
    // The address always ends the text, on a line of its own after any hint.
    return text + QStringLiteral("\nАдрес: ") + address;
}

QString noLinksNote(const QString& searchStart, const QString& searchEnd)
{
    return QStringLiteral("На странице нет ссылок на изображения (.jpg или .jpeg) между «%1» и "
                          "«%2».")
        .arg(searchStart, searchEnd);
}

} // namespace fetch
