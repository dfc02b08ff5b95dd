/*
 * Builds complete light or dark themes from a palette and holds the one in force for QML.
 * buildAppTheme() first makes the given palette current, then reads brand colours back from
 * AppPalette and derives translucent fills from them. It changes that shared palette but not the
 * provider: a caller passes the result to setTheme(), which stores it and signals the views.
 */
#include "core/AppTheme.h"

#include "core/AppPalette.h"

#include <QFontDatabase>
#include <QQmlEngine>

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont makeFont(int pixelSize, int weight, qreal letterSpacing = 0)
{
    // A static initialised by a lambda runs once per process, so the substitutions are not added
    // again for every font. mid(1) leaves out Inter itself.
    static const bool substitutionsInstalled = [] {
        // Glyphs Inter lacks (Arabic script) come from the Noto fallbacks.
        QFont::insertSubstitutions(QStringLiteral("Inter"), appFontFamilies().mid(1));
        return true;
    }();
    Q_UNUSED(substitutionsInstalled);
    QFont font(QStringLiteral("Inter"));
    font.setFamilies(appFontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    // Spacing is absolute, in pixels, so -0.5 draws the letters closer together by half a pixel.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Texts show as written, also on controls whose style capitalises them.
    font.setCapitalization(QFont::MixedCase);
    return font;
}

} // namespace

QStringList appFontFamilies()
{
    return {QStringLiteral("Inter"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("sans-serif")};
}

AppTheme buildAppTheme(bool dark, const AppColors &colors)
{
    // Must come first: the AppPalette calls below take no colours and work from the current
    // palette.
    applyPalette(colors);
    const AppColors &palette = AppPalette::current();

    AppTheme t;
    t.dark = dark;
    t.brand = AppPalette::brand(dark);
    t.onPrimary = Qt::white;
    t.secondary = palette.secondary;
    t.onSecondary = Qt::white;
    t.surface = dark ? QColor(0x17, 0x17, 0x17) : QColor(0xFF, 0xFF, 0xFF);
    t.border = dark ? QColor(0x29, 0x29, 0x29) : QColor(0xE8, 0xE8, 0xED);
    // Only the light theme takes its text colour from the palette; the dark one uses a fixed
    // near-white.
    t.text = dark ? QColor(0xFA, 0xFA, 0xFA) : palette.textPrimary;
    t.secondaryText = dark ? QColor(0xA1, 0xA1, 0xAA) : QColor(0x71, 0x71, 0x7A);
    t.error = dark ? QColor(0xF8, 0x71, 0x71) : QColor(0xB4, 0x23, 0x18);
    t.background = dark ? QColor(0x0A, 0x0A, 0x0A) : QColor(0xF5, 0xF5, 0xF5);
    t.fieldFill = dark ? QColor(0x14, 0x14, 0x14) : QColor(0xF8, 0xF8, 0xFA);
    t.tooltipBackground = dark ? QColor(0xFA, 0xFA, 0xFA) : QColor(0x18, 0x18, 0x1B);
    t.tooltipText = dark ? QColor(0x18, 0x18, 0x1B) : QColor(0xFF, 0xFF, 0xFF);

    t.brandTint = AppPalette::brandTint(dark);
    t.readableBrand = AppPalette::readableBrand(dark);
    // Alpha is a share of full opacity: 0.24 is about 61 of 255. These fills need t.brand and
    // t.secondaryText to be set already.
    t.selection = withAlpha(t.brand, 0.24);
    t.hoverTint = withAlpha(t.brand, 0.06);
    t.pressTint = withAlpha(t.brand, 0.10);
    t.focusTint = withAlpha(t.brand, 0.14);
    t.scrollThumb = withAlpha(t.secondaryText, 0.22);
    t.scrollThumbHover = withAlpha(t.secondaryText, 0.45);
    t.disabledIcon = withAlpha(t.secondaryText, 0.38);

    t.fontFamily = QStringLiteral("Inter");
    t.bodyLarge = makeFont(15, QFont::Normal);
    t.bodyMedium = makeFont(14, QFont::Normal);
    t.bodySmall = makeFont(12, QFont::Normal);
    t.titleLarge = makeFont(21, QFont::Bold, -0.5);
    t.titleMedium = makeFont(15, QFont::DemiBold, -0.15);
    t.headlineSmall = makeFont(24, QFont::Normal);
    t.buttonFont = makeFont(14, QFont::DemiBold);
    t.textButtonFont = makeFont(13, QFont::DemiBold);
    t.tooltipFont = makeFont(12, QFont::Normal);
    t.menuItemFont = makeFont(14, QFont::Normal);
    return t;
}

// Starts with the light default theme, so views have values before the first setTheme(). Building
// it also makes the default palette current.
ThemeProvider::ThemeProvider() : m_theme(buildAppTheme(false, AppColors::defaults()))
{ }

ThemeProvider *ThemeProvider::instance()
{
    // Created on first use and never deleted, so the pointer stays valid until the process ends.
    static ThemeProvider *provider = new ThemeProvider;
    return provider;
}

ThemeProvider *ThemeProvider::create(QQmlEngine *, QJSEngine *)
{
    ThemeProvider *provider = instance();
    // Without this the QML engine would own the singleton and delete it on shutdown, leaving
    // instance() with a dangling pointer.
    QQmlEngine::setObjectOwnership(provider, QQmlEngine::CppOwnership);
    return provider;
}

void ThemeProvider::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    // Sent on each call, even when the new theme equals the old one.
    emit changed();
}
