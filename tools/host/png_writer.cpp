/*
 * Frames are copied into a bounded queue by the caller and written as PNG files by a fixed set of
 * worker threads. One mutex guards the queue, the closing flag and the first error, with one
 * condition for waiting work and another for free room. Since writing happens later, a failure
 * surfaces in a later Write or in Close, so a caller must check Close to know that the files were
 * written. No Write may follow Close, because the workers have ended by then.
 */
#include "tools/host/png_writer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zulhost {
namespace {

class PngWriter final : public FrameSink {
 public:
  PngWriter(std::string pattern, std::string rate, int workers)
      : pattern_(std::move(pattern)), rate_(std::move(rate)) {
    // Bounds memory: with 4 workers, up to 8 frames wait here while 4 more are being encoded.
    capacity_ = static_cast<size_t>(workers) * 2;
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~PngWriter() override { Join(); }

  bool Write(int index, const Image& premultiplied, std::string* error) override {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < capacity_ || !error_.empty(); });
    if (!error_.empty()) {
      *error = error_;
      return false;
    }
    queue_.emplace_back(index, premultiplied);
    work_.notify_one();
    return true;
  }

  bool Close(std::string* error) override {
    Join();
    if (!error_.empty()) {
      *error = error_;
      return false;
    }
    return true;
  }

 private:
  void Work() {
    for (;;) {
      std::pair<int, Image> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return !queue_.empty() || closing_; });
        // Empty here means closing, so frames still queued at Close are written before the workers
        // end.
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      Unpremultiply(&job.second);
      const std::string path =
          IsFramePattern(pattern_) ? ExpandFramePattern(pattern_, job.first) : pattern_;
      std::string why;
      const bool written = rate_.empty() ? WritePng(path, job.second, &why)
                                         : WritePng(path, job.second, kPngRateKey, rate_, &why);
      if (!written) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_.empty()) error_ = why;
        // Wakes a Write blocked on a full queue so that it can return the error.
        room_.notify_all();
      }
    }
  }

  void Join() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    // Lets the destructor call Join again after Close with nothing left to join.
    threads_.clear();
  }

  std::string pattern_;
  std::string rate_;
  size_t capacity_;
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::pair<int, Image>> queue_;
  bool closing_ = false;
  std::string error_;  // the first write that failed
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<FrameSink> OpenPngWriter(const std::string& pattern, const std::string& rate,
                                         int workers) {
  if (workers <= 0) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // A core count of 0 (unknown) gives 2, 6 cores give 3, and 16 give 4.
    workers = std::clamp(cores / 2, 2, 4);
  }
  return std::make_unique<PngWriter>(pattern, rate, workers);
}

}  // namespace zulhost
