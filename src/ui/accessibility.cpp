#include "ui/accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <memory>
#include <optional>

namespace morvanta {
namespace {

bool reports_enabled_state(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
      return true;
    default:
      return false;
  }
}

// Qt offers a check box both Press and Toggle, which do the same.
bool has_default_action_only(QAccessible::Role role) {
  return role == QAccessible::Button || role == QAccessible::CheckBox;
}

// Items that Quick Controls expose on their own but that are no element of
// the window: scroll views ("panel"), scroll bars and indicators (which Qt's
// AT-SPI bridge would offer Increase/Decrease on, whatever their actions say)
// and the item of every popup (a "dialog" without a name: a tooltip's, a
// drop-down list's). Their contents stay: the items below them count as
// children of the nearest exposed ancestor.
bool is_unexposed_kind(const QQuickItem* item) {
  return item->inherits("QQuickScrollView") || item->inherits("QQuickScrollBar") ||
         item->inherits("QQuickScrollIndicator") || item->inherits("QQuickPopupItem");
}

// Qt collects an element's children by the items' accessible flag: clear it
// on those kinds below `item`, down to the next exposed items, before the
// children are counted or handed out.
// A drop-down's shown entry is its value, not an editable text inside it.
bool is_combo_text(const QQuickItem* parent, const QQuickItem* child) {
  return parent->inherits("QQuickComboBox") && parent->property("contentItem").value<QQuickItem*>() == child;
}

// An element the markup declares exists only while it is shown: a part
// hidden with `visible: false` (a heading without rows) is absent, not an
// element reported as hidden, and so is a text while it is empty (a button's
// unused second caption). Both come back when shown again.
std::optional<bool> declared_exposed(QQuickItem* item) {
  auto* attached = QQuickAccessibleAttached::attachedProperties(item);
  if (attached == nullptr || attached->ignored() || attached->role() == QAccessible::NoRole) return std::nullopt;
  if (attached->role() != QAccessible::StaticText) return true;
  const QString name = attached->wasNameExplicitlySet() ? attached->name() : item->property("text").toString();
  return !name.isEmpty();
}

void hide_unexposed_below(QQuickItem* item) {
  if (item == nullptr) return;
  for (QQuickItem* child : item->childItems()) {
    QQuickItemPrivate* d = QQuickItemPrivate::get(child);
    const bool never = is_unexposed_kind(child) || is_combo_text(item, child);
    if (never) d->isAccessible = false;
    else if (const auto exposed = declared_exposed(child)) d->isAccessible = *exposed;
    if (!d->isAccessible) hide_unexposed_below(child);
  }
}

// Qt's window interface, with those kinds left out of its children.
class LauncherAccessibleWindow : public QAccessibleQuickWindow {
 public:
  using QAccessibleQuickWindow::QAccessibleQuickWindow;

  QAccessibleInterface* child(int index) const override {
    sweep();
    return QAccessibleQuickWindow::child(index);
  }
  int childCount() const override {
    sweep();
    return QAccessibleQuickWindow::childCount();
  }
  int indexOfChild(const QAccessibleInterface* iface) const override {
    sweep();
    return QAccessibleQuickWindow::indexOfChild(iface);
  }

 private:
  void sweep() const {
    if (auto* quick = qobject_cast<QQuickWindow*>(object())) hide_unexposed_below(quick->contentItem());
  }
};

// Qt's item interface with the enabled state and the refused actions. Roles
// that report more than this (a combo box's value and expanded state) derive
// from it and are chosen in make_item_interface.
class LauncherAccessibleItem : public QAccessibleQuickItem {
 public:
  using QAccessibleQuickItem::QAccessibleQuickItem;

  QAccessibleInterface* child(int index) const override {
    hide_unexposed_below(item());
    return QAccessibleQuickItem::child(index);
  }
  int childCount() const override {
    hide_unexposed_below(item());
    return QAccessibleQuickItem::childCount();
  }
  int indexOfChild(const QAccessibleInterface* iface) const override {
    hide_unexposed_below(item());
    return QAccessibleQuickItem::indexOfChild(iface);
  }

  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleQuickItem::state();
    if (!item()->isEnabled() && reports_enabled_state(role())) {
      st.disabled = true;
      st.focusable = false;
    }
    return st;
  }

  QStringList actionNames() const override {
    // A button or check box offers its default action alone, also while it
    // is disabled: the action then does nothing (doAction).
    if (has_default_action_only(role())) return {QAccessibleActionInterface::pressAction()};
    if (!item()->isEnabled()) return {};
    QStringList names = QAccessibleQuickItem::actionNames();
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    names.removeAll(QAccessibleActionInterface::increaseAction());
    names.removeAll(QAccessibleActionInterface::decreaseAction());
    // Qt may list an action twice (once by role, once for a handler).
    names.removeDuplicates();
    return names;
  }

  void doAction(const QString& name) override {
    // Also checked here: a client may ask for an action it was never offered.
    if (!item()->isEnabled() || !actionNames().contains(name)) return;
    QAccessibleQuickItem::doAction(name);
  }
};

// A drop-down list (Quick Controls' ComboBox): its value is the shown entry,
// it is expandable, expanded while its list is open, and its one action opens
// the list. Qt reports neither the value nor the expanded state.
class AccessibleComboBox : public LauncherAccessibleItem {
 public:
  using LauncherAccessibleItem::LauncherAccessibleItem;

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return item()->property("displayText").toString();
    return LauncherAccessibleItem::text(type);
  }

  // The value reaches AT-SPI clients as the element's text: Qt's bridge has
  // no text value, and a numeric value interface would bring Increase and
  // Decrease with it.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ValueInterface) return nullptr;
    return LauncherAccessibleItem::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State st = LauncherAccessibleItem::state();
    st.expandable = true;
    st.expanded = list_open();
    st.collapsed = !st.expanded;
    return st;
  }

  QStringList actionNames() const override {
    if (!item()->isEnabled()) return {};
    return {QAccessibleActionInterface::showMenuAction()};
  }

  void doAction(const QString& name) override {
    if (!actionNames().contains(name)) return;
    if (QObject* popup = list(); popup != nullptr && !list_open())
      QMetaObject::invokeMethod(popup, "open");
  }

 private:
  QObject* list() const { return item()->property("popup").value<QObject*>(); }
  bool list_open() const {
    const QObject* popup = list();
    return popup != nullptr && popup->property("opened").toBool();
  }
};

// An entry of a drop-down's open list: a list item, selected while it is the
// list's current entry (the one the arrow keys are on). Quick Controls make
// it a menu item that reports no selection.
class AccessibleListEntry : public LauncherAccessibleItem {
 public:
  using LauncherAccessibleItem::LauncherAccessibleItem;

  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QAccessible::State state() const override {
    QAccessible::State st = LauncherAccessibleItem::state();
    st.selectable = true;
    st.selected = item()->property("highlighted").toBool();
    return st;
  }
};

QAccessibleInterface* make_item_interface(QQuickItem* item) {
  if (item->inherits("QQuickComboBox")) return new AccessibleComboBox(item);
  if (item->inherits("QQuickMenuItem")) return new AccessibleListEntry(item);
  return new LauncherAccessibleItem(item);
}

QAccessibleInterface* launcher_factory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  if (class_name == QLatin1String("QQuickWindow"))
    return new LauncherAccessibleWindow(static_cast<QQuickWindow*>(object));
  if (!object->isQuickItemType()) return nullptr;
  auto* item = static_cast<QQuickItem*>(object);
  // As Qt's own factory: items without Accessible.* are not exposed.
  if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
  return make_item_interface(item);
}

}  // namespace

void install_accessibility_factory() {
  // Factories are asked newest first, and Qt Quick installs its own no later
  // than its first window: make one now so ours is the newer.
  static const bool installed = [] {
    { auto probe = std::make_unique<QQuickWindow>(); }
    QAccessible::installFactory(launcher_factory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace morvanta
