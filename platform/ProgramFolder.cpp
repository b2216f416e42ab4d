/*
 * Resolves file names against the executable's folder, or against the folder set by
 * setPathForTests() while that is non-empty.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace ProgramFolder
{
namespace
{
QString& overridden()
{
    static QString folder;
    return folder;
}
} // namespace

QString path()
{
    // Setting an empty folder brings back the executable's folder.
    return overridden().isEmpty() ? QCoreApplication::applicationDirPath() : overridden();
}

QString file(const QString& name)
{
    return QDir(path()).filePath(name);
}

void setPathForTests(const QString& folder)
{
    overridden() = folder;
}

} // namespace ProgramFolder
