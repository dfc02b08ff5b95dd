/*
 * Keeps the palette in a function-local static and works out brand colours and contrast from it on
 * each call, so a read before applyPalette() sees a default-constructed AppColors and later reads
 * follow the newest palette.
 */
#include "core/AppPalette.h"

#include <cmath>

namespace {

AppColors &currentPalette()
{
    static AppColors palette;
    return palette;
}

double linearChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

namespace AppPalette {

const AppColors &current()
{
    return currentPalette();
}

QColor primary()
{
    return currentPalette().primary;
}

QColor accent()
{
    return currentPalette().accent;
}

QColor brand(bool dark)
{
    return dark ? accent() : primary();
}

QColor brandTint(bool dark)
{
    QColor tint = brand(dark);
    tint.setAlphaF(dark ? 0.12f : 0.08f);
    return tint;
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF())
        + 0.0722 * linearChannel(color.blueF());
}

QColor readableOn(const QColor &start)
{
    QColor color = start;
    for (int step = 0; step < 16; ++step) {
        // By the WCAG contrast formula, white on luminance 0.183 gives 1.05 / (0.183 + 0.05),
        // about 4.5 to 1.
        if (relativeLuminance(color) <= 0.183)
            return color;
        // Scaling the three channels alike keeps the hue; alpha is carried over unchanged.
        color = QColor::fromRgbF(color.redF() * 0.92f, color.greenF() * 0.92f, color.blueF() * 0.92f, color.alphaF());
    }
    return color;
}

QColor readableBrand(bool dark)
{
    return readableOn(brand(dark));
}

} // namespace AppPalette

void applyPalette(const AppColors &colors)
{
    currentPalette() = colors == AppColors::legacyDefaults() ? AppColors::defaults() : colors;
}
