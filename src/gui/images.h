// Our own images on the desktop's background, light or dark.
#ifndef PLOVIK_IMAGES_H
#define PLOVIK_IMAGES_H

#include <wx/bitmap.h>
#include <wx/colour.h>

// Our images are drawn for a light background (dark outlines, deep
// colours).  On a dark background the pixels of little contrast with it are
// lightened, keeping each colour's hue (less saturated where they must),
// until they reach a contrast of 4.5 with it, so that outlines and arrows
// stay legible.  On a light background the image is returned as it is.
// A dark background is one darker than middle grey.
wxBitmap LegibleOn(const wxBitmap &image, const wxColour &background);

// The contrast of two colours as the accessibility guidelines define it:
// 1 (none) to 21 (black on white).
double Contrast(const wxColour &a, const wxColour &b);

#endif
