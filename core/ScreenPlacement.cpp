#include "ScreenPlacement.h"

namespace placement
{
namespace
{

// Centred along one direction, or at the start when the frame is longer.
int centredAlong(int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return areaStart + (areaLength - length) / 2;
}

} // namespace

QPoint centredIn(QSize frame, QRect area)
{
    return {centredAlong(frame.width(), area.left(), area.width()),
            centredAlong(frame.height(), area.top(), area.height())};
}

} // namespace placement
