import QtQuick

// Keeps the keyboard focus where the player is. When the focused control is
// disabled or goes away, the toolkit leaves the focus on the scope around it,
// which no Tab order continues from; the keeper moves it on instead:
// - a control disabled while no job runs: to the next usable control after it,
//   and back to it as soon as it can be used again (unless the player has
//   moved on meanwhile);
// - a control disabled by a job: it keeps the focus for the toolkit to give
//   back when the job ends; if it cannot come back, the next usable control;
// - a control that goes away: the control after it, else the one before it,
//   else the first usable of `fallbacks`.
// The moved focus keeps the click marker of the control it stands in for, so
// a click never turns into a ring. Nothing moves while a dialog is open: the
// dialog takes the focus and hands it back itself.
QtObject {
    id: keeper

    required property Item root        // the window's content item
    property bool busy: false
    property bool paused: false
    // Parts of the window (the page host, the title bar): a control that goes
    // away hands the focus only to a neighbour in its own part.
    property var regions: []
    property var fallbacks: []

    // The control the player is at, its neighbours in the Tab order when it
    // got the focus, and where the keeper put the focus for it.
    property Item current: null
    property bool tracking: false
    property Item previous_neighbour: null
    property Item next_neighbour: null
    property Item region: null
    // The current control's click marker, kept for when it has gone.
    property bool current_marker: false
    property Item placed: null

    function usable(item) {
        return item !== null && item !== undefined && item.activeFocusOnTab && item.enabled
               && item.visible && attached(item)
    }

    function attached(item) {
        for (let p = item; p; p = p.parent) {
            if (p === keeper.root)
                return true
        }
        return false
    }

    function is_ancestor(item, of) {
        for (let p = of ? of.parent : null; p; p = p.parent) {
            if (p === item)
                return true
        }
        return false
    }

    // The item itself when usable, else the next usable one after it while
    // it is still in the window.
    function usable_from(item) {
        if (keeper.usable(item))
            return item
        if (!item || !keeper.attached(item))
            return null
        const next = item.nextItemInFocusChain(true)
        return keeper.usable(next) ? next : null
    }

    // Stands in for the current control, which is disabled for now.
    function give(target, marker) {
        keeper.placed = target
        if (target.focused_by_pointer !== undefined)
            target.focused_by_pointer = marker
        target.forceActiveFocus(Qt.OtherFocusReason)
    }

    // Takes over from the current control, which went away.
    function take_over(target, marker) {
        keeper.follow(target)
        if (target.focused_by_pointer !== undefined)
            target.focused_by_pointer = marker
        target.forceActiveFocus(Qt.OtherFocusReason)
    }

    function follow(item) {
        keeper.placed = null
        keeper.current = item
        keeper.current_marker = item.focused_by_pointer === true
        keeper.tracking = true
        keeper.previous_neighbour = item.nextItemInFocusChain(false)
        keeper.next_neighbour = item.nextItemInFocusChain(true)
        keeper.region = null
        for (const r of keeper.regions) {
            if (r && keeper.is_ancestor(r, item))
                keeper.region = r
        }
    }

    // Where the focus went: a control of its own, or the scope around the
    // control that just lost it.
    function focus_moved(item) {
        if (item === null)
            return   // the window lost activation; the toolkit restores it
        const fell = item === keeper.root || (!item.activeFocusOnTab
                     && (!keeper.current || !keeper.attached(keeper.current)
                         || keeper.is_ancestor(item, keeper.current)))
        if (fell) {
            Qt.callLater(keeper.recover)
            return
        }
        if (!item.activeFocusOnTab)
            return   // a scope that took the focus on purpose (the dialog's card)
        if (item === keeper.placed)
            return
        // The player moved on: the control the keeper stood in for forgets
        // how it got its focus.
        if (keeper.placed && keeper.current && keeper.current !== item
                && keeper.current.focused_by_pointer !== undefined)
            keeper.current.focused_by_pointer = false
        keeper.follow(item)
    }

    function recover() {
        if (!keeper.tracking || keeper.paused)
            return
        const focused = keeper.root.Window.activeFocusItem
        if (focused === null || (focused !== keeper.placed && keeper.usable(focused)))
            return
        const c = keeper.current
        const marker = c ? c.focused_by_pointer === true : keeper.current_marker
        if (keeper.usable(c)) {
            if (focused !== c)
                keeper.give(c, marker)
            keeper.placed = null
            return
        }
        if (c && keeper.attached(c) && c.visible) {
            if (keeper.busy || (keeper.placed && focused === keeper.placed))
                return   // it comes back when the job ends or it can be used again
            const next = keeper.usable_from(c.nextItemInFocusChain(true))
            if (next)
                keeper.give(next, marker)
            return
        }
        const region = keeper.region
        const near = [keeper.next_neighbour, keeper.previous_neighbour]
            .filter((n) => n && (!region || keeper.is_ancestor(region, n)))
        for (const candidate of near.concat(keeper.fallbacks)) {
            const target = keeper.usable_from(candidate)
            if (target && target !== c) {
                keeper.take_over(target, marker)
                return
            }
        }
    }

    onCurrentChanged: if (keeper.current === null && keeper.tracking) Qt.callLater(keeper.recover)

    onBusyChanged: if (!keeper.busy) Qt.callLater(keeper.recover)
    onPausedChanged: if (!keeper.paused) Qt.callLater(keeper.recover)

    readonly property Connections focus_watch: Connections {
        target: keeper.root.Window.window
        function onActiveFocusItemChanged() { keeper.focus_moved(keeper.root.Window.activeFocusItem) }
    }
    readonly property bool current_usable: keeper.current !== null && keeper.current.enabled
                                           && keeper.current.visible
    onCurrent_usableChanged: Qt.callLater(keeper.recover)
    readonly property bool current_marker_now: keeper.current !== null
                                               && keeper.current.focused_by_pointer === true
    onCurrent_marker_nowChanged: if (keeper.current) keeper.current_marker = keeper.current_marker_now
}
