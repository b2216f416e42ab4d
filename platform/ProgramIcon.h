#pragma once

#include <QIcon>
#include <QImage>

// The program's picture: an album page with a landscape photo on it, drawn
// by code at any size, so that every size is the same drawing.
namespace ProgramIcon
{

// The sizes the icon comes in.
inline constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage image(int size);
// The 32 x 32 picture of the About window, in at most 16 colours.
QImage smallPicture();
QIcon icon(); // every one of kSizes

} // namespace ProgramIcon
