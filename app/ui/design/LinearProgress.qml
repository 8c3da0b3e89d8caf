import QtQuick
import Oxlen
import QtQuick.Templates as T

// A progress bar in the brand colour on the highest surface container; indeterminate it sweeps,
// only while shown and while motion is allowed.
T.ProgressBar {
    id: control

    property Theme theme: AppTheme.current

    implicitHeight: control.theme.progress.thickness
    implicitWidth: 200

    background: Rectangle {
        color: control.theme.progress.track
        radius: height / 2
    }
    contentItem: ProgressFill {
        color: control.theme.progress.color
        indeterminate: control.indeterminate
        moving: control.indeterminate && control.visible && !UiSettings.motionReduced
        position: control.visualPosition
    }
}
