#pragma once

#include <QFont>
#include <QString>

// A dialog frame of fixed size: a caption with a close box, no minimise or
// maximise box.
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;

// The font a window asks for at a point size; where the machine lacks that
// family, the system's sans font at the same size.
QFont windowFont(const QString& family, int pointSize);
