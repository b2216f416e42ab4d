#pragma once

#include <QFont>
#include <QString>

// A dialog frame of fixed size: a caption with a close box, no minimise or
// maximise box.
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;

// The font a window asks for at a point size. Where the system lacks that
// family, the free font with the same metrics from Debian's fonts-wine is
// loaded (Tahoma; MS Sans Serif, else Tahoma for it); where that is missing
// too, the system's sans font at the same size.
QFont windowFont(const QString& family, int pointSize);

class QLabel;

// The height the windows' original toolkit gives a line of text in a font:
// the font's Windows ascent and descent, each rounded at its pixel size.
// Fonts that use other metrics for line spacing (Tahoma does) would
// otherwise make labels lower than the layout.
int lineHeight(const QFont& font);

// A label's size as that toolkit sizes it: the width of its text, the
// height of one line.
QSize labelSize(const QLabel* label);
