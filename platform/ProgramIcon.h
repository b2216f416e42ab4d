#pragma once

#include <QIcon>
#include <QImage>

// The program's picture: an album page with a landscape photo on it, drawn
// by code at any size, so that every size is the same drawing.
namespace ProgramIcon
{

QImage image(int size);
// The 32 x 32 picture of the About window, in at most 16 colours.
QImage smallPicture();
QIcon icon(); // 16 to 256 pixels

} // namespace ProgramIcon
