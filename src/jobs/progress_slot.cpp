/*
 * Keeps one event behind a mutex: storing and taking both swap the optional under the lock, so
 * each stored event is handed out at most once.
 */
#include "jobs/progress_slot.h"

#include <utility>

namespace morvanta {

void LatestProgressSlot::store(ProgressEvent event) {
  std::optional<ProgressEvent> previous;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    previous.swap(event_);
    event_.emplace(std::move(event));
  }
  // The replaced event's strings are freed outside the lock.
}

std::optional<ProgressEvent> LatestProgressSlot::take() {
  std::optional<ProgressEvent> taken;
  std::lock_guard<std::mutex> guard(mutex_);
  // A plain move would leave event_ engaged with a moved-from value; swapping with an empty
  // optional makes a second take() return none.
  taken.swap(event_);
  return taken;
}

void LatestProgressSlot::clear() { (void)take(); }

void store_latest_progress(LatestProgressSlot& slot, ProgressEvent event) { slot.store(std::move(event)); }

ProgressCallback make_progress_callback(std::shared_ptr<LatestProgressSlot> slot) {
  return [slot = std::move(slot)](ProgressEvent event) {
    // With a null slot, events are silently dropped.
    if (slot) store_latest_progress(*slot, std::move(event));
  };
}

}  // namespace morvanta
