#pragma once

namespace morvanta {

// Installs the launcher's accessibility interface for every Qt Quick item
// that carries Accessible.* properties. Qt 6.4's own interface reports every
// item as enabled and runs the press action on disabled ones; this one reports
// buttons, check boxes, combo boxes and text inputs as disabled while they
// are, offers no action on a disabled item, and never offers focus,
// increment or decrement as actions. A combo box also reports its shown entry
// as its value, its expanded state, and the one action that opens its list.
// Call once, after the QGuiApplication exists; a later call does nothing more.
void install_accessibility_factory();

}  // namespace morvanta
