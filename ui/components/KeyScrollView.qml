import QtQuick
import QtQuick.Controls
import Morvanta.Ui

// A scroll area read by keys too: Tab reaches it while there is more than
// fits, its keys scroll it, and its ring shows while it has the focus itself.
ScrollView {
    id: scrollView
    activeFocusOnTab: ScrollKeys.scrollable(scrollView.contentItem)
    Keys.onPressed: (event) => { event.accepted = ScrollKeys.scroll(scrollView.contentItem, event) }
    background: ScrollFocusRing { area: scrollView }
}
