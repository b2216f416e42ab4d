#pragma once

#include <QString>

// What the tests change in the program's modal boxes. Included by the tests
// alone, and by Dialogs.cpp, which defines it.
namespace Dialogs
{

// Puts the Pictures and home folders of saveFileName elsewhere: on Windows
// the system names both whatever the environment says. Empty names go back
// to the system's folders.
void setSaveStartFolders(const QString& pictures, const QString& home);

} // namespace Dialogs
