import QtQuick
import QtQuick.Controls
import Morvanta.State
import Morvanta.Ui

// The hover tooltip of one element. Its hover area is the element itself
// (`area`): a passive HoverHandler attached there only listens, so presses,
// clicks and moves still reach the element, and the element's own hover
// feedback keeps working (an item stacked above would take the hover). After
// the pointer rests for show_delay the bubble opens popup_offset below the
// pointer, fitted into the window; it stays put while the pointer moves
// inside and closes when the pointer leaves.
Item {
    id: tip

    // The element described; pointer positions are in its coordinates.
    required property Item area
    property string text
    readonly property int show_delay: 500
    readonly property real popup_offset: 8
    readonly property bool hovered: hover.hovered
    property real pointer_x: 0
    property real pointer_y: 0
    property bool shown: false
    readonly property alias bubble: popup

    function show_popup() {
        if (popup.opened) popup.close()
        anchor_point = area.mapToItem(null, pointer_x, pointer_y + popup_offset)
        place()
        popup.open()
    }

    function close_popup() {
        if (popup.opened || popup.visible) popup.close()
    }

    // Where the bubble was anchored when it opened, in window coordinates.
    property point anchor_point: Qt.point(0, 0)

    // Fit the bubble into the window axis by axis: the size first (at most
    // the window's), then the origin at least 0 and at most the window's
    // extent minus the size. A bubble cut narrower than its text wraps, so
    // its height is taken for the width it got.
    function place() {
        const overlay = popup.parent
        const window_w = overlay ? overlay.width : 0
        const window_h = overlay ? overlay.height : 0
        let w = Math.max(0, bubbleContent.implicitWidth)
        let x = anchor_point.x
        let y = anchor_point.y
        const fits_across = x >= 0 && x + w <= window_w
        if (w > 0 && !fits_across) w = Math.min(w, window_w)
        popup.width = w
        let h = Math.max(0, bubbleContent.implicitHeight)
        const inside = fits_across && y >= 0 && y + h <= window_h
        if (w > 0 && h > 0 && !inside) {
            h = Math.min(h, window_h)
            x = Math.min(Math.max(x, 0), window_w - w)
            y = Math.min(Math.max(y, 0), window_h - h)
        }
        popup.x = x
        popup.y = y
        popup.height = h
    }

    HoverHandler {
        id: hover
        parent: tip.area
        onPointChanged: {
            tip.pointer_x = point.position.x
            tip.pointer_y = point.position.y
            if (hovered && !tip.shown) timer.restart()
        }
        onHoveredChanged: {
            if (hovered) {
                timer.restart()
            } else {
                timer.stop()
                if (tip.shown) {
                    tip.shown = false
                    tip.close_popup()
                }
            }
        }
    }

    Timer {
        id: timer
        interval: tip.show_delay
        repeat: false
        onTriggered: {
            if (!hover.hovered) return
            tip.show_popup()
            tip.shown = true
        }
    }

    Popup {
        id: popup
        parent: Overlay.overlay
        closePolicy: Popup.NoAutoClose
        modal: false
        focus: false
        margins: 0
        padding: 0
        enter: null
        exit: null
        background: null
        // Tooltips never take the pointer: clicks and hover go to what lies
        // beneath the bubble, the button it names included.
        Component.onCompleted: PointerPassThrough.apply(popup.contentItem.parent)
        contentItem: Tooltip {
            id: bubbleContent
            hoverEnabled: false
            text: tip.text
            onImplicitWidthChanged: if (popup.opened) tip.place()
            onImplicitHeightChanged: if (popup.opened) tip.place()
        }
    }
}
