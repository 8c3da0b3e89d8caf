import QtQuick
import Oxlen

AppButton {
    buttonStyle: theme.filledButton
}
