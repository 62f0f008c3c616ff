#pragma once
// A thread that writes a preference store's file. A save flushes the data and the directory to
// the disk, which takes milliseconds to tens of milliseconds; done on this thread, it never
// stalls a frame. The store hands over the whole text of a save; only the newest text waiting
// matters, so a newer one replaces a waiting one that has not started.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sy {

// How one save's file steps went.
struct PrefWriteOutcome {
  std::string error;         // empty: the file on disk now holds the text
  bool backupTried = false;  // a previous good file was there to keep as the backup
  std::string backupError;   // it could not be kept (the save went on)
};

class PrefWriter {
 public:
  using Outcome = PrefWriteOutcome;
  // Writes `text` to the store's file; `mainIsGood`: the file on disk is a good save that the
  // backup may be made from. Runs on the writer thread.
  using WriteFn = std::function<Outcome(const std::string& text, bool mainIsGood)>;

  explicit PrefWriter(WriteFn write);
  // Finishes the write under way and the one waiting, then stops the thread.
  ~PrefWriter();
  PrefWriter(const PrefWriter&) = delete;
  PrefWriter& operator=(const PrefWriter&) = delete;

  void Submit(std::string text, bool mainIsGood);
  // Returns once nothing waits and nothing is being written.
  void Wait();
  // True when finished writes wait to be taken: the per-frame check, one atomic load.
  bool HasDone() const { return hasDone_.load(std::memory_order_acquire); }
  // The outcomes of the writes finished since the last call, oldest first.
  std::vector<Outcome> TakeDone();

 private:
  struct Job {
    std::string text;
    bool mainIsGood = false;
  };
  void Run();

  WriteFn write_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job arrived, or stop
  std::condition_variable idle_;  // a job finished
  std::optional<Job> waiting_;
  bool busy_ = false;
  bool stop_ = false;
  bool wroteGood_ = false;  // a write succeeded: the file on disk is good from then on
  std::vector<Outcome> done_;
  std::atomic<bool> hasDone_{false};
  std::thread thread_;  // last: starts after every member above exists
};

}  // namespace sy
