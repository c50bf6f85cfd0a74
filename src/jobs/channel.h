#pragma once
// A multi-producer, single-consumer queue between worker threads and the UI
// thread. Sending only holds the mutex for one push, so a worker never waits
// on the UI thread; a message sent after the receiver is gone is dropped.
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace morvanta {

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel();

namespace channel_detail {
template <class T>
struct Shared {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_open = true;
};
}  // namespace channel_detail

// A sending end. Copying it makes another sender (one per job); a moved-from
// sender sends nothing.
template <class T>
class ChannelSender {
public:
  ChannelSender(const ChannelSender& other) : shared_(other.shared_) { attach(); }
  ChannelSender(ChannelSender&& other) noexcept : shared_(std::move(other.shared_)) {}
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~ChannelSender() { detach(); }

  // Queues the message. False when the receiver is gone: the message is
  // dropped (destroyed here, outside the lock).
  bool send(T message) const {
    if (!shared_) return false;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    if (!shared_->receiver_open) return false;
    shared_->queue.push_back(std::move(message));
    return true;
  }

private:
  friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel<T>();
  explicit ChannelSender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {
    attach();
  }
  void attach() {
    if (!shared_) return;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    ++shared_->senders;
  }
  void detach() {
    if (!shared_) return;
    std::lock_guard<std::mutex> guard(shared_->mutex);
    --shared_->senders;
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// Why try_receive gave no message.
enum class ChannelEmpty {
  no_message,  // nothing queued now; senders remain
  no_senders,  // nothing queued and every sender is gone: nothing will come
};

// The one receiving end. Dropping it closes the channel and drops what is queued.
template <class T>
class ChannelReceiver {
public:
  ChannelReceiver(ChannelReceiver&& other) noexcept : shared_(std::move(other.shared_)) {}
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    ChannelReceiver old(std::move(*this));
    shared_ = std::move(other.shared_);
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> guard(shared_->mutex);
      shared_->receiver_open = false;
      dropped.swap(shared_->queue);
    }
    // Messages may own resources with slow destructors (a staged DLC folder):
    // released here, not while a worker could be waiting for the lock.
  }

  // The oldest queued message, without waiting.
  std::expected<T, ChannelEmpty> try_receive() {
    if (!shared_) return std::unexpected(ChannelEmpty::no_senders);
    std::lock_guard<std::mutex> guard(shared_->mutex);
    if (shared_->queue.empty())
      return std::unexpected(shared_->senders == 0 ? ChannelEmpty::no_senders : ChannelEmpty::no_message);
    T message = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return message;
  }

private:
  friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel<T>();
  explicit ChannelReceiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  ChannelSender<T> sender(shared);
  ChannelReceiver<T> receiver(std::move(shared));
  return {std::move(sender), std::move(receiver)};
}

}  // namespace morvanta
