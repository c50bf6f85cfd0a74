#pragma once
// The newest progress event of the running window job. Workers (the job's
// thread and its tool reader threads) overwrite it; the UI thread's timer
// takes it out. Nothing queues: events made between two ticks replace each
// other, so a chatty tool can never back up the window.
#include <memory>
#include <mutex>
#include <optional>

#include "core/job.h"

namespace morvanta {

class LatestProgressSlot {
public:
  // Replaces whatever event is waiting. Any thread.
  void store(ProgressEvent event);
  // Removes and returns the waiting event, if any.
  std::optional<ProgressEvent> take();
  // Forgets the waiting event (before a new job starts).
  void clear();

private:
  std::mutex mutex_;
  std::optional<ProgressEvent> event_;
};

void store_latest_progress(LatestProgressSlot& slot, ProgressEvent event);

// The progress callable handed to one window job: it keeps the slot alive for
// as long as the job holds it and stores every event there, from any thread.
ProgressCallback make_progress_callback(std::shared_ptr<LatestProgressSlot> slot);

}  // namespace morvanta
