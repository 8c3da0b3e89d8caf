import QtQuick
import Oxlen

// The cancel button of the desktop dialogs: outlined; the dialog closes without a value.
OutlinedButton {
    objectName: "desktop-dialog-cancel"
    theme: DesktopTheme.form(AppTheme.current)
}
