/*
 * Measures contrast as the ratio of sRGB relative luminances, and lightens the pixels of an image
 * that have too little contrast with a dark background. LegibleOn uses Luminance to decide whether
 * to act at all. It then uses Contrast, per pixel, to choose which pixels to change and when to
 * stop lightening each one.
 */
#include "images.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace {

// The relative luminance of an sRGB colour: 0 black to 1 white.
double Luminance(const wxColour &c) {
    auto linear = [](unsigned char v) {
        const double x = v / 255.0;
        // Undoes the sRGB gamma curve, giving linear light from 0 to 1.
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    // Green weighs most and blue least, as the eye sees them.
    return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
}

}  // namespace

double Contrast(const wxColour &a, const wxColour &b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps the ratio finite: black on white gives (1 + 0.05) / (0 + 0.05) = 21, and a
    // colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxBitmap LegibleOn(const wxBitmap &image, const wxColour &background) {
    // A background of luminance 0.18 or more counts as light, and the image comes back unchanged.
    if (!image.IsOk() || !background.IsOk() || Luminance(background) >= 0.18)
        return image;
    wxImage img = image.ConvertToImage();
    const bool masked = img.HasMask();
    const unsigned char mr = img.GetMaskRed(), mg = img.GetMaskGreen(), mb = img.GetMaskBlue();
    unsigned char *rgb = img.GetData();
    const unsigned char *alpha = img.HasAlpha() ? img.GetAlpha() : nullptr;
    // The pixel count is multiplied as long, so a large image cannot overflow int.
    const long pixels = static_cast<long>(img.GetWidth()) * img.GetHeight();
    for (long i = 0; i < pixels; ++i, rgb += 3) {
        // Fully transparent pixels and pixels of the mask colour are left as they are, so the
        // image keeps its shape.
        if ((alpha && alpha[i] == 0) || (masked && rgb[0] == mr && rgb[1] == mg && rgb[2] == mb))
            continue;
        // A pixel that already reaches a contrast of 3 is kept unchanged.
        if (Contrast(wxColour(rgb[0], rgb[1], rgb[2]), background) >= 3)
            continue;
        // Dark becomes light, keeping the hue: the outline's near-black
        // turns near-white, a deep blue a light one.
        wxImage::HSVValue hsv = wxImage::RGBtoHSV(wxImage::RGBValue(rgb[0], rgb[1], rgb[2]));
        // The first step raises value to at least 1 - value/2: 0.1 becomes 0.95, while 0.6 becomes
        // 0.7.
        hsv.value = std::max(hsv.value, 1.0 - hsv.value / 2);
        // Value rises in steps of 0.05 up to 1, and then saturation falls in steps of 0.05. The
        // loop therefore ends at pure white at the latest, which is the most contrast any colour
        // can have on a dark background.
        for (;;) {
            const wxImage::RGBValue now = wxImage::HSVtoRGB(hsv);
            if (Contrast(wxColour(now.red, now.green, now.blue), background) >= 4.5 ||
                (hsv.value >= 1 && hsv.saturation <= 0))
                break;
            if (hsv.value < 1)
                hsv.value = std::min(1.0, hsv.value + 0.05);
            else
                hsv.saturation = std::max(0.0, hsv.saturation - 0.05);
        }
        const wxImage::RGBValue out = wxImage::HSVtoRGB(hsv);
        rgb[0] = out.red;
        rgb[1] = out.green;
        rgb[2] = out.blue;
        // The mask colour itself must not appear by chance.
        if (masked && rgb[0] == mr && rgb[1] == mg && rgb[2] == mb)
            rgb[2] ^= 1;
    }
    return wxBitmap(img);
}
