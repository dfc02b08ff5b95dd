#pragma once

#include "core/AppSettings.h"

#include <QColor>

// The process-wide current palette and the brand colours derived from it.
// It changes only through applyPalette, which runs whenever a theme is built.
namespace AppPalette {

const AppColors &current();
QColor primary();
QColor accent();
// The accent in dark mode, the primary in light mode.
QColor brand(bool dark);
// The brand colour at opacity 0.12 (dark) or 0.08 (light): selected and hovered fills.
QColor brandTint(bool dark);
// The brand colour darkened until white text is readable on it.
QColor readableBrand(bool dark);
// The darkening rule on its own: at most 16 steps of 8 % towards black.
QColor readableOn(const QColor &color);
// WCAG relative luminance.
double relativeLuminance(const QColor &color);

} // namespace AppPalette

// Makes a palette current; the older built-in palette is replaced by the
// current built-in one.
void applyPalette(const AppColors &colors);
