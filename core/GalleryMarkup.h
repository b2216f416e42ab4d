#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The gallery markup: one anchor per picture for the lightbox script, each
// anchor followed by a lone carriage return. Items are written as they are,
// but for a double quote, written as "&quot;" so that it cannot end the
// attribute value it stands in. The date piece is asked for anew before
// every anchor.
namespace markup
{

using DatePiece = std::function<QString()>;

QString textLinks(const QStringList& items, const DatePiece& date); // "фото0", "фото1", ...
QString images(const QStringList& items, const DatePiece& date);    // a thumbnail each
QString firstImage(const QStringList& items,
                   const DatePiece& date); // one thumbnail, then empty anchors

} // namespace markup
