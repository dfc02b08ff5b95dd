import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// The play buttons' fill: left to right through the palette's secondary,
// primary and accent colours (gradient: MediaButtonGradient {}).
Gradient {
    orientation: Gradient.Horizontal

    GradientStop {
        position: 0
        // Theme.brand follows a new palette.
        color: Theme.brand, WorkspaceRules.paletteSecondary()
    }
    GradientStop {
        position: 0.5
        color: Theme.brand, WorkspaceRules.palettePrimary()
    }
    GradientStop {
        position: 1
        color: Theme.brand, WorkspaceRules.paletteAccent()
    }
}
