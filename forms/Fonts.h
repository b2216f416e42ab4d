#pragma once

#include <QFont>
#include <QString>

// The font a window asks for at a point size; where the machine lacks that
// family, the system's sans font at the same size.
QFont windowFont(const QString& family, int pointSize);
