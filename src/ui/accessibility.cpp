#include "ui/accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <memory>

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

// Qt's item interface with the enabled state and the refused actions. Roles
// that report more than this (a combo box's value and expanded state) derive
// from it and are chosen in make_item_interface.
class LauncherAccessibleItem : public QAccessibleQuickItem {
 public:
  using QAccessibleQuickItem::QAccessibleQuickItem;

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

QAccessibleInterface* make_item_interface(QQuickItem* item) {
  if (item->inherits("QQuickComboBox")) return new AccessibleComboBox(item);
  return new LauncherAccessibleItem(item);
}

QAccessibleInterface* launcher_factory(const QString& class_name, QObject* object) {
  Q_UNUSED(class_name);
  if (object == nullptr || !object->isQuickItemType()) return nullptr;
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
