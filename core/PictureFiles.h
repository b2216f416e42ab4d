#pragma once

#include <QString>
#include <QStringView>

// Where a listed picture is downloaded from, and the names its files get
// when all pictures are saved at once.
namespace pictures
{

// An item holding "http://" anywhere, in any letter case, is an address of
// its own; any other item is a path on the portal, put behind its base.
QString downloadAddress(const QString& item, const QString& portalBase);

// Where the batch download fetches an item from: an item that starts with
// "http://" or "https://", in any letter case, is an address of its own;
// every other item is a path on the portal, put behind its base.
QString batchAddress(const QString& item, const QString& portalBase);

// How the platform separates folders in a path. On Windows a folder ends at
// '\' or at a drive's ':'; elsewhere at '/'.
enum class PathRules { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathRules kNativePathRules = PathRules::Windows;
#else
inline constexpr PathRules kNativePathRules = PathRules::Posix;
#endif

// The path the user chose in the save dialog, cut at its last separator. A
// root folder keeps its separator ("C:\", "/"), so that joining it again
// doubles the separator; an extension the user typed stays in the name.
struct ChosenPath {
    QString folder;
    QString name;
};

ChosenPath splitChosenPath(QStringView path, PathRules rules);

// The extension every file of a batch gets, from its first item: the text
// from the last '.' to the end, when no '\' or ':' (and, where '/' separates
// folders, no '/') comes after that '.'; empty otherwise. So it never holds a
// folder.
QString runExtension(QStringView firstItem, PathRules rules);

// The folder, a separator, the name, the zero-based position and the run's
// extension (taken from the first item, the same for every file).
QString batchFilePath(const ChosenPath& chosen, qsizetype position, QStringView extension,
                      PathRules rules);

} // namespace pictures
