#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window's frame goes on a screen's available area.
namespace placement
{

// The top-left corner of a frame of `frame` size centred in `area` and kept
// on it. A frame larger than the area in a direction starts at the area's
// edge there, so its caption and menu bar stay on the screen.
QPoint centredIn(QSize frame, QRect area);

} // namespace placement
