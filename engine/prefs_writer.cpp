/*
 * A one-slot mailbox feeds the writer thread: Submit fills it, Run empties it and writes with the
 * mutex released, and outcomes queue until TakeDone collects them.
 */
#include "engine/prefs_writer.h"

#include <utility>

namespace sy {

PrefWriter::PrefWriter(WriteFn write) : write_(std::move(write)), thread_([this] { Run(); }) {}

PrefWriter::~PrefWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PrefWriter::Submit(std::string text, bool mainIsGood) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = Job{std::move(text), mainIsGood};
  }
  wake_.notify_one();
}

void PrefWriter::Wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !waiting_ && !busy_; });
}

std::vector<PrefWriter::Outcome> PrefWriter::TakeDone() {
  std::lock_guard lock(mutex_);
  std::vector<Outcome> out = std::move(done_);
  done_.clear();
  hasDone_.store(false, std::memory_order_release);
  return out;
}

void PrefWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return waiting_ || stop_; });
    if (!waiting_) return;  // stopping with nothing left to write
    Job job = std::move(*waiting_);
    waiting_.reset();
    busy_ = true;
    // The job's flag dates from Submit and may be stale: if A and B are both submitted with false
    // and A succeeds, B is written with true.
    const bool mainIsGood = job.mainIsGood || wroteGood_;
    lock.unlock();
    Outcome outcome = write_(job.text, mainIsGood);
    lock.lock();
    if (outcome.error.empty()) wroteGood_ = true;
    done_.push_back(std::move(outcome));
    hasDone_.store(true, std::memory_order_release);
    // Cleared under the same lock that queued the outcome, so a TakeDone after Wait finds it.
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace sy
