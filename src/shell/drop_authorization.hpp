#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/path_key.hpp"

namespace qv::shell {

// Monotonic instants; the production clock is std::chrono::steady_clock.
using Instant = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<Instant()>;

// How long a recorded drop authorises a read. An age of exactly this passes.
inline constexpr std::chrono::seconds DROP_VALIDITY{10};

// True while a drop recorded at `recorded` may still be read at `now`. A clock that ever runs
// backwards yields an age of zero.
[[nodiscard]] bool drop_within_validity(Instant recorded, Instant now) noexcept;

// A dragged-in path as the page was shown it (app::page_path_text), equal to every spelling with
// the same components. The page can only name a file by this text.
struct PathKey {
  std::string text;
};

struct PathKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view path) const noexcept {
    return path_components_hash(path);
  }
  std::size_t operator()(const PathKey& key) const noexcept { return (*this)(key.text); }
};

struct PathKeyEqual {
  using is_transparent = void;
  static std::string_view view(std::string_view path) noexcept { return path; }
  static std::string_view view(const PathKey& key) noexcept { return key.text; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return path_components_equal(view(a), view(b));
  }
};

// What one key of the table stands for.
struct RecordedDrop {
  Instant instant;
  // The path as the shell delivered it, which is what opens the file: its name may hold bytes
  // that the page's text replaced.
  std::filesystem::path file;
  // Two different dropped files that the page sees under this one text: the page cannot say
  // which it means, so neither is read.
  bool ambiguous = false;
};

using RecentDrops = std::unordered_map<PathKey, RecordedDrop, PathKeyHash, PathKeyEqual>;

// Removes every entry older than DROP_VALIDITY at `now`. The caller holds the table's lock.
void prune_expired_drops(RecentDrops& recent_drops, Instant now);

// The process-wide table of recently dragged-in paths: each entry authorises one read within
// DROP_VALIDITY of its drag event. Guarded by one mutex, held only for a single record, clear or
// consume, never during file access or a clock reading.
//
// If an operation throws while it holds the lock (an allocation failing while a path is stored),
// the table may be half-updated, so it is poisoned: the exception still propagates, and every later
// attempt to lock the table ends the process with "drop authorization lock: " and the cause.
class DropAuthorization {
 public:
  DropAuthorization();
  explicit DropAuthorization(MonotonicClock clock);

  DropAuthorization(const DropAuthorization&) = delete;
  DropAuthorization& operator=(const DropAuthorization&) = delete;

  [[nodiscard]] Instant now() const { return clock_(); }

  // Enter or Drop: prunes expired entries, then records each path at one clock reading, keyed by
  // the text the page is shown. A path already present keeps its stored spelling and takes the
  // new instant; another file under the same text makes the entry ambiguous.
  void record(std::span<const std::filesystem::path> paths);

  // Leave: forgets every recorded path.
  void clear();

  // Takes the entry for `path`, the page's text, out of the table.
  [[nodiscard]] std::optional<RecordedDrop> consume(std::string_view path);

 private:
  template <class F>
  decltype(auto) with_table(F&& operation);
  void poison(const char* cause) noexcept;

  MonotonicClock clock_;
  std::mutex mutex_;
  bool poisoned_ = false;
  // Fixed storage: the cause is often an allocation failure, so keeping it must not allocate.
  char poison_cause_[160] = {};
  RecentDrops recent_drops_;
};

}  // namespace qv::shell
