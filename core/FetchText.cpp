#include "FetchText.h"

namespace fetch
{

namespace
{

// A server's status line as it came, "HTTP/1.1 404 Not Found", said as the
// status alone: "сервер ответил 404 Not Found".
QString statusAnswered(const QString& statusLine)
{
    QString status = statusLine.trimmed();
    const qsizetype blank = status.indexOf(u' ');
    if (status.startsWith(u"HTTP/") && blank > 0)
        status = status.sliced(blank + 1).trimmed();
    return QStringLiteral("сервер ответил ") + status;
}

// A message of the client as the second half of a sentence: its first letter
// small, unless the word is an abbreviation ("HTTP").
QString inSentence(QString message)
{
    if (message.size() >= 2 && message[0].isUpper() && message[1].isLower())
        message[0] = message[0].toLower();
    return message;
}

QString cause(const QString& message)
{
    return message.startsWith(u"HTTP/") ? statusAnswered(message) : inSentence(message);
}

} // namespace

QString fetchText(QString entry)
{
    entry += u"\r\n";
    return entry;
}

QString failureForUser(const QString& failureLine, const QString& address)
{
    QString heading = QStringLiteral("Страница не загружена");
    QString why;
    if (failureLine.startsWith(kOtherStatusPrefix)) {
        why = statusAnswered(failureLine.sliced(kOtherStatusPrefix.size()));
    } else if (failureLine.startsWith(kRedirectFailedPrefix)) {
        heading += QStringLiteral(" после переадресации");
        why = cause(failureLine.sliced(kRedirectFailedPrefix.size()));
    } else if (failureLine.startsWith(kFailurePrefix)) {
        why = cause(failureLine.sliced(kFailurePrefix.size()));
    } else {
        why = cause(failureLine);
    }
    why = why.trimmed();
    QString text = why.isEmpty() ? heading : heading + QStringLiteral(": ") + why;
    if (!text.endsWith(u'.'))
        text += u'.';
    return text + QStringLiteral("\nАдрес: ") + address;
}

} // namespace fetch
