#include "PictureFiles.h"

#include "LinkExtraction.h"

namespace pictures
{
namespace
{

bool isSeparator(QChar c, PathRules rules)
{
    return rules == PathRules::Windows ? c == u'\\' || c == u':' : c == u'/';
}

QChar separatorOf(PathRules rules)
{
    return rules == PathRules::Windows ? u'\\' : u'/';
}

} // namespace

QString downloadAddress(const QString& item, const QString& portalBase)
{
    if (item.toUpper().contains(QStringLiteral("HTTP://")))
        return item;
    return portalBase + item;
}

QString batchAddress(const QString& item, const QString& portalBase)
{
    if (item.startsWith(u"http://", Qt::CaseInsensitive) ||
        item.startsWith(u"https://", Qt::CaseInsensitive))
        return item;
    return portalBase + item;
}

QString runExtension(QStringView firstItem, PathRules rules)
{
    // The picture test's rule, applied to what follows the item's last '/'
    // where '/' separates folders.
    const QStringView name =
        rules == PathRules::Posix ? firstItem.sliced(firstItem.lastIndexOf(u'/') + 1) : firstItem;
    return links::extensionOf(name);
}

ChosenPath splitChosenPath(QStringView path, PathRules rules)
{
    qsizetype last = path.size() - 1;
    while (last >= 0 && !isSeparator(path[last], rules))
        --last;
    if (last < 0)
        return {QString(), path.toString()};
    // A separator right after another one (or after a drive's colon) or at
    // the very start belongs to a root folder and stays with it.
    const bool closesRoot =
        path[last] != separatorOf(rules) || last == 0 || isSeparator(path[last - 1], rules);
    const QStringView folder = closesRoot ? path.first(last + 1) : path.first(last);
    return {folder.toString(), path.sliced(last + 1).toString()};
}

QString batchFilePath(const ChosenPath& chosen, qsizetype position, QStringView extension,
                      PathRules rules)
{
    QString path = chosen.folder + separatorOf(rules) + chosen.name + QString::number(position);
    path += extension;
    return path;
}

} // namespace pictures
