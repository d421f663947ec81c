/*
 * Keeps the table of recently dropped paths that authorises image reads. record, clear and consume
 * all run through with_table, which takes the mutex, ends the process if an earlier operation
 * threw, and otherwise runs the operation on the table, poisoning it if that throws. record reads
 * the clock before locking and prunes expired entries before adding new ones. consume removes the
 * entry it returns, so each drop serves at most one read; the caller checks its age with
 * drop_within_validity.
 */
#include "shell/drop_authorization.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/app/end_process.hpp"
#include "platform/app/window_event.hpp"

namespace qv::shell {
namespace {

[[noreturn]] void fatal_poisoned_lock(const char* cause) {
  std::fputs("drop authorization lock: poisoned lock: ", stderr);
  std::fputs(cause, stderr);
  std::fputc('\n', stderr);
  app::end_process(app::kFatalExitCode);
}

}  // namespace

bool drop_within_validity(Instant recorded, Instant now) noexcept {
  auto age = now - recorded;
  // A clock that stepped back (recorded at 12 s, now 11 s) counts as age zero, so the drop is
  // fresh; an age of exactly 10 s passes, one tick more fails.
  if (age < Instant::duration::zero()) age = Instant::duration::zero();
  return age <= DROP_VALIDITY;
}

void prune_expired_drops(RecentDrops& recent_drops, Instant now) {
  // Uses the same test as the readers, so whatever survives pruning would also pass a read at
  // `now`.
  std::erase_if(recent_drops, [now](const auto& entry) {
    return !drop_within_validity(entry.second.instant, now);
  });
}

DropAuthorization::DropAuthorization()
    : DropAuthorization([] { return std::chrono::steady_clock::now(); }) {}

DropAuthorization::DropAuthorization(MonotonicClock clock) : clock_(std::move(clock)) {}

// Runs at most once: once poisoned_ is set, every later with_table ends the process before an
// operation runs. The buffer starts zeroed and strncpy writes at most 159 bytes, so the last byte
// stays NUL.
void DropAuthorization::poison(const char* cause) noexcept {
  poisoned_ = true;
  std::strncpy(poison_cause_, cause, sizeof(poison_cause_) - 1);
}

template <class F>
decltype(auto) DropAuthorization::with_table(F&& operation) {
  std::lock_guard lock(mutex_);
  if (poisoned_) fatal_poisoned_lock(poison_cause_);
  try {
    return operation(recent_drops_);
  } catch (const std::exception& e) {
    poison(e.what());
    throw;
  } catch (...) {
    poison("unknown exception");
    throw;
  }
}

void DropAuthorization::record(std::span<const std::filesystem::path> paths) {
  // Read before taking the lock, so the lock is never held during a clock call.
  const Instant instant = clock_();
  with_table([&](RecentDrops& drops) {
    prune_expired_drops(drops, instant);
    for (const auto& path : paths) {
      std::string text = app::page_path_text(path);
      if (auto it = drops.find(std::string_view(text)); it != drops.end()) {
        RecordedDrop& drop = it->second;
        drop.instant = instant;
        // The entry keeps its first spelling; a file whose components differ under the same page
        // text makes it ambiguous.
        if (!path_components_equal(drop.file.native(), path.native())) drop.ambiguous = true;
      } else {
        drops.emplace(PathKey{std::move(text)}, RecordedDrop{instant, path});
      }
    }
  });
}

void DropAuthorization::clear() {
  with_table([](RecentDrops& drops) { drops.clear(); });
}

std::optional<RecordedDrop> DropAuthorization::consume(std::string_view path) {
  return with_table([path](RecentDrops& drops) -> std::optional<RecordedDrop> {
    auto it = drops.find(path);
    if (it == drops.end()) return std::nullopt;
    // extract removes the node, so a second consume of the same text finds nothing.
    return std::move(drops.extract(it).mapped());
  });
}

}  // namespace qv::shell
