import QtQuick
import Oxlen

AppButton {
    buttonStyle: theme.textButton
}
