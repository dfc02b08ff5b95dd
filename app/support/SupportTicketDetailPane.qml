import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Support

// The detail pane: a spinner, the error panel, the "select a ticket" panel or
// the open ticket. Each change of view, or of ticket, cross-fades in 180 ms:
// the view that leaves keeps what it showed while it fades out.
Rectangle {
    id: pane
    objectName: "supportDetailPane"

    required property SupportCenterState pageState
    property bool dark: Theme.dark
    // The view shown now (tests look inside it).
    property Item current: null
    property string shownKey

    radius: 18
    color: Theme.surface
    border.color: Theme.border
    border.width: 1
    clip: true

    // The four views; each gets what it shows when it is made.
    Component {
        id: loadingView

        Item {
            anchors.fill: parent

            BusyIndicator {
                objectName: "detailSpinner"
                anchors.centerIn: parent
                running: true
            }
        }
    }

    Component {
        id: errorView

        SupportStatePanel {
            id: errorPanel
            objectName: "detailErrorPanel"
            property SupportCenterState pageState
            property bool canRetry: false
            anchors.fill: parent
            iconSource: "icons/error.svg"
            title: qsTr("ticket_unavailable")
            actionLabel: errorPanel.canRetry ? qsTr("retry") : ""
            actionObjectName: "detailRetry"
            action: errorPanel.retry

            function retry() {
                errorPanel.pageState.retryTicket();
            }
        }
    }

    Component {
        id: emptyView

        SupportStatePanel {
            objectName: "detailEmptyPanel"
            anchors.fill: parent
            iconSource: "icons/forum.svg"
            title: qsTr("select_ticket")
            message: qsTr("ticket_replies_appear")
        }
    }

    Component {
        id: ticketView

        SupportTicketDetailView {
            anchors.fill: parent
        }
    }

    Item {
        id: stage
        anchors.fill: parent
    }

    Component {
        id: fadeSlot

        Item {
            id: slot
            objectName: "detailSlotCurrent"
            anchors.fill: parent
            opacity: 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 180
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    function show() {
        const leaving = pane.current;
        if (leaving) {
            leaving.objectName = "detailSlotLeaving";
            leaving.enabled = false;
            leaving.opacity = 0;
            leaving.destroy(220);
        }
        pane.shownKey = pane.pageState.detailViewKey;
        const slot = fadeSlot.createObject(stage);
        switch (pane.pageState.detailView) {
        case SupportCenterState.Loading:
            loadingView.createObject(slot);
            break;
        case SupportCenterState.Error:
            errorView.createObject(slot, {
                "pageState": pane.pageState,
                "dark": Qt.binding(() => pane.dark),
                "message": pane.pageState.detailError,
                "canRetry": pane.pageState.canRetryDetail
            });
            break;
        case SupportCenterState.Empty:
            emptyView.createObject(slot, {
                "dark": Qt.binding(() => pane.dark)
            });
            break;
        default:
            ticketView.createObject(slot, {
                "pageState": pane.pageState,
                "dark": Qt.binding(() => pane.dark),
                "ticket": pane.pageState.detail
            });
        }
        slot.opacity = 1;
        pane.current = slot;
    }

    Connections {
        target: pane.pageState
        function onDetailChanged() {
            if (pane.shownKey !== pane.pageState.detailViewKey)
                pane.show();
        }
    }

    Component.onCompleted: pane.show()
}
