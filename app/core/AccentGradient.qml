import QtQuick
import Parlohaus.Core

// The readable brand fill of badges, pills and buttons, from the start edge
// to the end edge: gradient: AccentGradient { dark: Theme.dark }
Gradient {
    id: accent

    property bool dark: Theme.dark

    orientation: Gradient.Horizontal

    GradientStop {
        position: 0
        // Theme.readableBrand follows a new palette.
        color: Theme.readableBrand, ViewRules.accentStart(accent.dark)
    }
    GradientStop {
        position: 1
        color: Theme.readableBrand, ViewRules.accentEnd(accent.dark)
    }
}
