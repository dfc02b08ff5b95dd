import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core

// A text button of the sign-in forms: brand-coloured, in the theme's
// text-button font, disabled (not hidden) while a request runs.
Button {
    flat: true
    font: Theme.textButtonFont
    Material.foreground: Theme.brand
}
