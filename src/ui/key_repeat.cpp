/*
 * Filters key events at windows, keeping back at most one release as a copy, along with its target
 * and a running single-shot timer. The next key press or release at a window, or the timeout,
 * settles that release. What the filter sends itself passes through untouched, because delivering_
 * is set meanwhile.
 */
#include "ui/key_repeat.h"

#include <QCoreApplication>
#include <QWindow>

namespace morvanta {
namespace {

std::unique_ptr<QKeyEvent> copy_of(const QKeyEvent& event, bool repeat) {
  auto copy = std::make_unique<QKeyEvent>(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                                          event.nativeVirtualKey(), event.nativeModifiers(), event.text(), repeat,
                                          static_cast<quint16>(event.count()), event.device());
  // The constructor takes no time stamp, yet eventFilter compares it to pair a press with the held
  // release.
  copy->setTimestamp(event.timestamp());
  return copy;
}

}  // namespace

KeyRepeatFilter::KeyRepeatFilter(std::chrono::milliseconds hold) {
  timer_.setSingleShot(true);
  timer_.setInterval(hold);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { release_held(); });
}

KeyRepeatFilter::~KeyRepeatFilter() = default;

void KeyRepeatFilter::deliver(QObject* target, QKeyEvent& event) {
  if (target == nullptr) return;
  delivering_ = true;
  QCoreApplication::sendEvent(target, &event);
  delivering_ = false;
}

void KeyRepeatFilter::release_held() {
  timer_.stop();
  if (!held_) return;
  // held_ is emptied before the delivery, so a call made while the handlers run finds nothing to
  // send twice.
  std::unique_ptr<QKeyEvent> release = std::move(held_);
  deliver(held_target_, *release);
  held_target_.clear();
}

bool KeyRepeatFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Key events reach the window first and its items after it: only the
  // window's copy is looked at.
  if (delivering_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (held_) {
    const bool repeat_press = type == QEvent::KeyPress && key->key() == held_->key() &&
                              key->timestamp() == held_->timestamp() && watched == held_target_;
    if (repeat_press) {
      timer_.stop();
      std::unique_ptr<QKeyEvent> release = copy_of(*held_, true);
      held_.reset();
      deliver(watched, *release);
      held_target_.clear();
      std::unique_ptr<QKeyEvent> press = copy_of(*key, true);
      deliver(watched, *press);
      return true;
    }
    release_held();  // any other key event: the held release goes first
  }
  // Swallows the original, since the copy goes out later. After a release stamped 5000, the same
  // key's press stamped 5000 turns both into repeats; a press stamped 5001 lets the release out
  // first, unmarked, and then passes on itself.
  if (type == QEvent::KeyRelease && !key->isAutoRepeat()) {
    held_ = copy_of(*key, false);
    held_target_ = watched;
    timer_.start();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace morvanta
