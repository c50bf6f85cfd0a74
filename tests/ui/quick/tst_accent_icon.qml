import QtQuick
import QtQuick.Layouts
import QtTest
import Morvanta.Ui

Item {
    id: root
    width: 800
    height: 400

    // A host row as the buttons and cards build it: the slot exists only while
    // the host has an icon.
    Component {
        id: hostComponent
        Rectangle {
            id: host
            property url icon
            property alias row: row
            property alias label: label
            property alias slot: slotLoader
            width: 400
            height: 40
            color: "#336699"
            RowLayout {
                id: row
                anchors.fill: parent
                spacing: 8
                Loader {
                    id: slotLoader
                    active: host.icon.toString() !== ""
                    visible: active
                    Layout.fillHeight: true
                    sourceComponent: AccentIcon { source: host.icon }
                }
                Text {
                    id: label
                    text: "Manage game"
                    Layout.fillWidth: true
                    // Lets the row be lower than the text for the low-row case.
                    Layout.fillHeight: true
                    Layout.minimumHeight: 0
                    Layout.preferredHeight: 0
                }
            }
        }
    }

    TestCase {
        name: "AccentIcon"
        when: windowShown

        function createHost(icon) {
            const host = createTemporaryObject(hostComponent, root)
            host.icon = icon
            return host
        }
        function image(host) { return findChild(host.slot.item, "accentImage") }

        function test_slot_is_28_wide_whatever_the_row() {
            const host = createHost("qrc:/test-icons/two-colours.svg")
            tryCompare(host.label, "x", 28 + 8)
            compare(host.slot.item.width, 28)
            host.width = 700
            tryCompare(host.label, "width", 700 - 36)
            compare(host.slot.item.width, 28)
            compare(host.slot.item.height, 40, "as high as the row")
        }

        function test_without_icon_the_row_keeps_no_gap() {
            const host = createHost("")
            compare(host.slot.item, null)
            tryCompare(host.label, "x", 0)
            host.icon = "qrc:/test-icons/two-colours.svg"
            tryCompare(host.label, "x", 36)
        }

        function test_icon_is_18_square_at_the_left_and_centred_data() {
            return [
                { tag: "40 px row", rowHeight: 40, y: 11 },
                { tag: "10 px row", rowHeight: 10, y: -4 },
            ]
        }

        function test_icon_is_18_square_at_the_left_and_centred(data) {
            const host = createHost("qrc:/test-icons/two-colours.svg")
            host.height = data.rowHeight
            const icon = image(host)
            tryCompare(icon, "y", data.y)
            compare(Qt.rect(icon.x, icon.y, icon.width, icon.height), Qt.rect(0, data.y, 18, 18))
            tryCompare(icon, "status", Image.Ready)
            compare(Qt.size(icon.implicitWidth, icon.implicitHeight), Qt.size(18, 18),
                    "a 24 px icon drawn at 18")
        }

        // The test icon: blue over its left half, green over the next quarter,
        // transparent over the last quarter.
        function test_every_visible_pixel_is_accent_pink() {
            const host = createHost("qrc:/test-icons/two-colours.svg")
            const icon = image(host)
            tryCompare(icon, "status", Image.Ready)
            const shot = grabImage(host)
            const origin = icon.mapToItem(host, 0, 0)
            const at = (x) => shot.pixel(origin.x + x, origin.y + 9)
            verify(Qt.colorEqual(at(4), "#ff91c3"), `blue part ${at(4)}`)
            verify(Qt.colorEqual(at(11), "#ff91c3"), `green part ${at(11)}`)
            verify(Qt.colorEqual(at(16), "#336699"), `transparent part ${at(16)}`)
        }
    }
}
