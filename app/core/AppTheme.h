/*
 * Describes one finished theme as a plain value and offers the current one to QML as read-only
 * properties. The provider keeps a single AppTheme and its getters read straight from it, so
 * replacing that value and sending one signal refreshes the bound views. Nothing is calculated
 * here: buildAppTheme() fills the struct, and setTheme() is the way to put it in force.
 */
#pragma once

#include "core/AppSettings.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Declared by name only, since create() takes just pointers to them.
class QQmlEngine;
class QJSEngine;

// One brightness of the app's theme: the colour roles, the text styles and
// the component measures every view takes its look from.
struct AppTheme
{
    // Set from the argument of buildAppTheme(); the other fields already hold the values for this
    // brightness, so views need not choose between two sets.
    bool dark = false;

    // Colour scheme
    QColor brand;
    // White in both brightnesses.
    QColor onPrimary;
    // The palette's secondary colour, unchanged between light and dark.
    QColor secondary;
    QColor onSecondary;
    // Fixed per brightness, white or a dark grey, and not affected by the palette.
    QColor surface;
    QColor border;
    // Follows the palette's textPrimary in the light theme only.
    QColor text;
    // Fixed per brightness; the scroll thumb and disabled icon colours are made from it.
    QColor secondaryText;
    QColor error;
    QColor onError; // text and icons on the error colour
    // A fixed grey for each brightness; the palette's own background colour is not used for it.
    QColor background;
    QColor fieldFill;
    // The tooltip pair is inverted against the theme: light on dark views and dark on light ones.
    QColor tooltipBackground;
    QColor tooltipText;

    // Derived fills
    QColor brandTint; // selected and hovered fills
    // Computed by AppPalette apart from brand, so the two can differ; the tints below are made
    // from brand.
    QColor readableBrand; // primary button fill
    // The brand colour at 24% opacity, so what lies beneath shows through.
    QColor selection; // text selection
    // The brand tints grow stronger from hover (6%) through press (10%) to focus (14%).
    QColor hoverTint;
    QColor focusTint;
    QColor pressTint;
    // The secondary text colour at 22% opacity, rising to 45% under the pointer.
    QColor scrollThumb;
    QColor scrollThumbHover;
    // The secondary text colour at 38% opacity.
    QColor disabledIcon;

    // Typography
    QString fontFamily;
    // The fonts carry the whole family list, so missing glyphs are looked up in the fallbacks.
    // Sizes are in pixels, not points.
    QFont bodyLarge;
    QFont bodyMedium;
    QFont bodySmall;
    // Bold at 21 pixels with letters drawn half a pixel closer; titleMedium uses a smaller
    // tightening of 0.15.
    QFont titleLarge;
    QFont titleMedium;
    QFont headlineSmall;
    // Button labels are 14 pixels and text buttons 13, both in the same demi-bold weight.
    QFont buttonFont;
    QFont textButtonFont;
    QFont tooltipFont;
    QFont menuItemFont;
    // buildAppTheme() leaves the three line heights alone, so these initial values hold in both
    // brightnesses.
    qreal bodyLargeLineHeight = 1.5;
    qreal bodyMediumLineHeight = 1.45;
    qreal bodySmallLineHeight = 1.4;
};

// The families tried in turn for the app's text.
QStringList appFontFamilies();

// Builds one brightness of the theme from the palette (and makes that palette
// current first).
AppTheme buildAppTheme(bool dark, const AppColors &colors);

// The theme in force, for the views: a QML singleton named Theme that the
// root view's state updates with every rebuild.
class ThemeProvider : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor brand READ brand NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY changed)
    Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY changed)
    Q_PROPERTY(QColor brandTint READ brandTint NOTIFY changed)
    Q_PROPERTY(QColor readableBrand READ readableBrand NOTIFY changed)
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    Q_PROPERTY(QColor hoverTint READ hoverTint NOTIFY changed)
    Q_PROPERTY(QColor focusTint READ focusTint NOTIFY changed)
    Q_PROPERTY(QColor pressTint READ pressTint NOTIFY changed)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb NOTIFY changed)
    Q_PROPERTY(QColor scrollThumbHover READ scrollThumbHover NOTIFY changed)
    Q_PROPERTY(QColor disabledIcon READ disabledIcon NOTIFY changed)
    Q_PROPERTY(QColor presence READ presence CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge NOTIFY changed)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY changed)
    Q_PROPERTY(QFont titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(QFont buttonFont READ buttonFont NOTIFY changed)
    Q_PROPERTY(QFont textButtonFont READ textButtonFont NOTIFY changed)
    Q_PROPERTY(QFont tooltipFont READ tooltipFont NOTIFY changed)
    Q_PROPERTY(QFont menuItemFont READ menuItemFont NOTIFY changed)
    Q_PROPERTY(int tooltipDelay READ tooltipDelay CONSTANT)

public:
    // Gives the same object on every call and creates it on the first, which also builds the
    // default theme.
    static ThemeProvider *instance();
    // The factory QML calls for the singleton. Both arguments are ignored because the object
    // belongs to the process and not to an engine.
    static ThemeProvider *create(QQmlEngine *, QJSEngine *);

    // The reference stays valid, but setTheme() changes what it refers to; copy it to keep an
    // earlier theme.
    const AppTheme &theme() const { return m_theme; }
    // Replaces the theme in force; views update through one change signal.
    void setTheme(const AppTheme &theme);

    // The getters below return copies of the stored theme's fields, so after changed() they give
    // the new values together.
    bool dark() const { return m_theme.dark; }
    QColor brand() const { return m_theme.brand; }
    QColor onPrimary() const { return m_theme.onPrimary; }
    QColor secondary() const { return m_theme.secondary; }
    QColor onSecondary() const { return m_theme.onSecondary; }
    QColor surface() const { return m_theme.surface; }
    QColor border() const { return m_theme.border; }
    QColor text() const { return m_theme.text; }
    QColor secondaryText() const { return m_theme.secondaryText; }
    QColor error() const { return m_theme.error; }
    QColor onError() const { return m_theme.onError; }
    QColor background() const { return m_theme.background; }
    QColor fieldFill() const { return m_theme.fieldFill; }
    QColor tooltipBackground() const { return m_theme.tooltipBackground; }
    QColor tooltipText() const { return m_theme.tooltipText; }
    QColor brandTint() const { return m_theme.brandTint; }
    QColor readableBrand() const { return m_theme.readableBrand; }
    QColor selection() const { return m_theme.selection; }
    QColor hoverTint() const { return m_theme.hoverTint; }
    QColor focusTint() const { return m_theme.focusTint; }
    QColor pressTint() const { return m_theme.pressTint; }
    QColor scrollThumb() const { return m_theme.scrollThumb; }
    QColor scrollThumbHover() const { return m_theme.scrollThumbHover; }
    QColor disabledIcon() const { return m_theme.disabledIcon; }
    // The same green in both brightnesses and outside AppTheme, which is why its property is
    // CONSTANT.
    QColor presence() const { return QColor(0x22, 0xC5, 0x5E); }
    QString fontFamily() const { return m_theme.fontFamily; }
    QFont bodyLarge() const { return m_theme.bodyLarge; }
    QFont bodyMedium() const { return m_theme.bodyMedium; }
    QFont bodySmall() const { return m_theme.bodySmall; }
    QFont titleLarge() const { return m_theme.titleLarge; }
    QFont titleMedium() const { return m_theme.titleMedium; }
    QFont headlineSmall() const { return m_theme.headlineSmall; }
    QFont buttonFont() const { return m_theme.buttonFont; }
    QFont textButtonFont() const { return m_theme.textButtonFont; }
    QFont tooltipFont() const { return m_theme.tooltipFont; }
    QFont menuItemFont() const { return m_theme.menuItemFont; }
    // Does not depend on the theme, so its property needs no change signal.
    int tooltipDelay() const { return 450; }

signals:
    // Shared by all the properties that are not CONSTANT, so one emission makes QML read each
    // bound one again.
    void changed();

private:
    // Private so that instance() is the only source of the object. It also makes QML use create(),
    // since a singleton type with a public default constructor would be constructed directly.
    ThemeProvider();
    // Held by value and replaced as a whole, so a view never reads a mix of two themes after the
    // signal.
    AppTheme m_theme;
};
