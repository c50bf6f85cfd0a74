#pragma once
// A held key repeats on X11 as a release and a press with the same time stamp.
// Qt marks both as repeats only when the press is already queued as it reads
// the release; otherwise the pair looks like the key going up and down again,
// and a control that acts on the key's release acts again and again. The
// filter holds back each release that Qt did not mark for a moment: when the
// press of the same key and time stamp follows, both go on marked as repeats;
// otherwise the release goes on unchanged when the moment is over.
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace morvanta {

class KeyRepeatFilter : public QObject {
public:
  explicit KeyRepeatFilter(std::chrono::milliseconds hold = std::chrono::milliseconds(30));
  ~KeyRepeatFilter() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void release_held();
  void deliver(QObject* target, QKeyEvent& event);

  QTimer timer_;
  QPointer<QObject> held_target_;
  std::unique_ptr<QKeyEvent> held_;
  bool delivering_ = false;
};

}  // namespace morvanta
