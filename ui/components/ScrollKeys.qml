pragma Singleton
import QtQuick

// Keyboard reading of the window's scroll areas: the arrows move a line,
// Page Up and Page Down a view less a line, Home and End to either end; and
// a control that takes keyboard focus is scrolled into view in every
// scrolling area around it.
QtObject {
    readonly property real line_step: 40
    // Room kept around a control scrolled into view.
    readonly property real reveal_margin: 8

    function scrollable(flickable) {
        return flickable !== null && flickable.contentHeight > flickable.height + 0.5
    }

    // Scrolls `flickable` for a key press; true when the key was used.
    // Keys with Ctrl, Alt or Meta are left to others (Ctrl+A, Ctrl+C).
    function scroll(flickable, event) {
        if (!scrollable(flickable)) return false
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return false
        const top = flickable.originY
        const bottom = flickable.originY + flickable.contentHeight - flickable.height
        const page = Math.max(line_step, flickable.height - line_step)
        let y = flickable.contentY
        switch (event.key) {
        case Qt.Key_Up: y -= line_step; break
        case Qt.Key_Down: y += line_step; break
        case Qt.Key_PageUp: y -= page; break
        case Qt.Key_PageDown: y += page; break
        case Qt.Key_Home: y = top; break
        case Qt.Key_End: y = bottom; break
        default: return false
        }
        flickable.cancelFlick()
        // A list knows its end only once it has laid out its last rows.
        if (event.key === Qt.Key_End && typeof flickable.positionViewAtEnd === "function") {
            flickable.positionViewAtEnd()
            return true
        }
        if (event.key === Qt.Key_Home && typeof flickable.positionViewAtBeginning === "function") {
            flickable.positionViewAtBeginning()
            return true
        }
        flickable.contentY = Math.max(top, Math.min(bottom, y))
        return true
    }

    // Moves every flickable around `item` just enough that the item is in
    // view.
    function reveal(item) {
        for (let p = item ? item.parent : null; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.flickableDirection === undefined)
                continue
            const r = item.mapToItem(p.contentItem, 0, 0, item.width, item.height)
            p.contentY = fitted(p.contentY, p.height, r.y, r.height, p.originY,
                                p.originY + p.contentHeight - p.height)
            p.contentX = fitted(p.contentX, p.width, r.x, r.width, p.originX,
                                p.originX + p.contentWidth - p.width)
        }
    }

    function fitted(offset, view, start, length, low, high) {
        let next = offset
        if (length > view - 2 * reveal_margin) {
            // Larger than the view (a whole log text): moved only when none
            // of it shows, so a click into it keeps the place read.
            if (start + length <= offset || start >= offset + view) next = start - reveal_margin
        } else {
            if (start + length > next + view - reveal_margin) next = start + length - view + reveal_margin
            if (start < next + reveal_margin) next = start - reveal_margin
        }
        return Math.max(low, Math.min(Math.max(low, high), next))
    }
}
