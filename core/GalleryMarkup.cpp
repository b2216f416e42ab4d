#include "GalleryMarkup.h"

namespace markup
{
namespace
{

const QChar kAnchorEnd = u'\r';

// The anchors are pasted into the portal's pages, where other people's
// browsers read them: a double quote inside an attribute value would end the
// value there and let the rest of the item become markup of its own. Nothing
// else is changed, so a real address comes out as it was.
QString attributeValue(const QString& text)
{
    QString value = text;
    value.replace(u'"', QStringLiteral("&quot;"));
    return value;
}

QString anchorHead(const QString& item, const DatePiece& date)
{
    return QStringLiteral("<A class=fancybox data-fancybox-group=\"gallery") +
           attributeValue(date()) + QStringLiteral("\" title=\"\" href=\"") + attributeValue(item);
}

QString imageAnchor(const QString& item, const DatePiece& date, QStringView imageAttributes)
{
    QString anchor =
        anchorHead(item, date) + QStringLiteral("\"><img src=\"") + attributeValue(item);
    anchor += imageAttributes;
    anchor += kAnchorEnd;
    return anchor;
}

} // namespace

QString textLinks(const QStringList& items, const DatePiece& date)
{
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        result += anchorHead(items[i], date) + QStringLiteral("\">фото") + QString::number(i) +
                  QStringLiteral("</A>") + kAnchorEnd;
    }
    return result;
}

QString images(const QStringList& items, const DatePiece& date)
{
    QString result;
    for (const QString& item : items) {
        result += imageAnchor(
            item, date, u"\"width=200 height=150\" alt=\"0\" align=\"center\" title=\"\"/></A>");
    }
    return result;
}

QString firstImage(const QStringList& items, const DatePiece& date)
{
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == 0) {
            result += imageAnchor(items[i], date,
                                  u"\"width=200 height=150\" alt=\"0\" border=3 align=\"center\" "
                                  u"title=\"\"/></A>");
        } else {
            result += anchorHead(items[i], date) + QStringLiteral("\"></A>") + kAnchorEnd;
        }
    }
    return result;
}

} // namespace markup
