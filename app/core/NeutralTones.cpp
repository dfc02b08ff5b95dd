/*
 * Picks one of two fixed colour sets by the theme's brightness. TonesProvider keeps no copy and
 * asks the theme at each read, so passing on its changed signal is enough to refresh bound views.
 */
#include "core/NeutralTones.h"

#include "core/AppTheme.h"

const NeutralTones &NeutralTones::of(bool dark)
{
    // Filled by position, so the order must match the struct's fields.
    static const NeutralTones light{QColor(0xF5, 0xF5, 0xF5), QColor(0xFF, 0xFF, 0xFF), QColor(0xF8, 0xF8, 0xFA),
        QColor(0xE8, 0xE8, 0xED), QColor(0x11, 0x14, 0x2D), QColor(0x71, 0x71, 0x7A), QColor(0x22, 0xC5, 0x5E)};
    static const NeutralTones darkTones{QColor(0x0A, 0x0A, 0x0A), QColor(0x17, 0x17, 0x17), QColor(0x14, 0x14, 0x14),
        QColor(0x29, 0x29, 0x29), QColor(0xFA, 0xFA, 0xFA), QColor(0xA1, 0xA1, 0xAA), QColor(0x22, 0xC5, 0x5E)};
    return dark ? darkTones : light;
}

TonesProvider::TonesProvider()
{
    connect(ThemeProvider::instance(), &ThemeProvider::changed, this, &TonesProvider::changed);
}

const NeutralTones &TonesProvider::tones() const
{
    return NeutralTones::of(ThemeProvider::instance()->dark());
}
