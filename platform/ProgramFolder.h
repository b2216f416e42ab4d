#pragma once

#include <QString>

// The folder of the program's own executable, where params.ini and script.txt
// live beside it.
namespace ProgramFolder
{

QString path();
QString file(const QString& name);

// Tests point the program at a folder of their own.
void setPathForTests(const QString& folder);

} // namespace ProgramFolder
