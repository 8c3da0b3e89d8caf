import QtQuick
import Oxlen

// Shows every dialog the application asks through `dialogs`, each as a layer of its own over the
// window's content. Placed once in the window.
Item {
    id: host

    required property DesktopDialogs dialogs

    function show(request: DesktopDialogRequest) {
        const component = request.kind === DesktopDialogRequest.Confirm ? confirm : request.kind === DesktopDialogRequest.Text ? text : checklist;
        const dialog = component.createObject(host, {
                "destroyOnClose": true,
                "question": request
            }) as DesktopDialogFrame;
        dialog.open();
    }

    Component.onCompleted: {
        for (const request of host.dialogs.shownRequests()) {
            if (!(request as DesktopDialogRequest).finished)
                host.show(request as DesktopDialogRequest);
        }
    }

    Connections {
        function onOpened(request: DesktopDialogRequest) {
            host.show(request);
        }

        target: host.dialogs
    }
    Component {
        id: confirm

        DesktopConfirmDialog {
        }
    }
    Component {
        id: text

        DesktopTextDialog {
        }
    }
    Component {
        id: checklist

        DesktopChecklistDialog {
        }
    }
}
