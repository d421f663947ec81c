/*
 * Tests the table that records dragged paths and lets a page read each one once while the drop is
 * recent. Window events go through handle_window_event, and a hand-moved clock sets each event's
 * instant. The tests check the 10-second boundary and how Enter, Drop, Leave and Over each change
 * the table. They also check pruning, one key for several spellings of a path, keys by page text
 * with collisions marked ambiguous, and how many references a listener holds. The rest check the
 * fatal state after an allocation fails under the lock, and the component rules behind path keys
 * in both path styles.
 */
#include "shell/drop_authorization.hpp"

#include <gtest/gtest.h>

#include "../../support/replaced_operator_new.hpp"

#include "shell/consume_once_for_testing.hpp"
#include "shell/path_key.hpp"
#include "shell/window_event_listener.hpp"

namespace qv::shell {
namespace {

using namespace std::chrono_literals;
using Kind = app::DragDropEvent::Kind;

// A clock the test moves by hand, counting how often it is read.
struct FakeClock {
  // Both values sit behind shared pointers, so the lambda handed to the table sees every later
  // set() and the test can read the count it keeps.
  std::shared_ptr<Instant> now = std::make_shared<Instant>(Instant{} + 1000s);
  std::shared_ptr<int> readings = std::make_shared<int>(0);

  MonotonicClock clock() const {
    // The lambda holds its own references to the instant and the counter, so it stays usable after
    // the FakeClock it came from is gone.
    return [now = now, readings = readings] {
      ++*readings;
      return *now;
    };
  }
  void set(Instant t) const { *now = t; }
};

// Same as FakeClock's starting instant.
const Instant t0 = Instant{} + 1000s;

app::WindowEvent drag(Kind kind, std::vector<std::filesystem::path> paths = {}) {
  return app::DragDropEvent{.kind = kind, .paths = std::move(paths), .position = {}};
}

class DropTableTest : public ::testing::Test {
 protected:
  void at(Instant t) const { clock.set(t); }
  void event(Instant t, const app::WindowEvent& e) {
    at(t);
    // The window name does not matter: the listener test below records a drop made on another
    // window.
    handle_window_event(table, app::WindowRef{"main"}, e);
  }
  // The age check the read performs after taking the entry out.
  bool readable(std::string_view path, Instant t) {
    // The entry is taken out before its age is judged, so a read that comes too late still uses up
    // the entry.
    at(t);
    auto recorded = table.consume(path);
    // table.now() reads the injected clock, so the age is measured at the instant set just above.
    return recorded && drop_within_validity(recorded->instant, table.now());
  }
  // Skips the age check, so a test can see whether an entry exists at all and which instant it
  // holds, however old it is.
  std::optional<Instant> consumed_instant(std::string_view path) {
    auto recorded = table.consume(path);
    if (!recorded) return std::nullopt;
    return recorded->instant;
  }

  FakeClock clock;
  DropAuthorization table{clock.clock()};
};

// drop_within_validity(recorded, now) accepts any age up to and including 10 s, and also a
// negative age.
TEST(DropValidity, ExactlyTenSecondsPassesOneNanosecondMoreFails) {
  struct Case {
    std::chrono::nanoseconds age;
    bool valid;
  };
  const Case cases[] = {
      {0ns, true},
      {9'999'999'999ns, true},
      {10'000'000'000ns, true},
      {10'000'000'001ns, false},
      {11s, false},
      {-5s, true},  // a clock that went backwards
  };
  // The age is printed in nanoseconds so that a failing case can be told apart from its neighbour
  // one nanosecond away.
  for (const auto& c : cases)
    EXPECT_EQ(drop_within_validity(t0, t0 + c.age), c.valid) << c.age.count() << " ns";
}

TEST_F(DropTableTest, EnterAloneAuthorisesOneReadOfEachPath) {
  // Enter on its own records both paths at t0.
  event(t0, drag(Kind::Enter, {"/tmp/a.png", "/tmp/b.png"}));
  EXPECT_TRUE(readable("/tmp/a.png", t0 + 10s));
  // The first read removed a.png, so the second finds nothing.
  EXPECT_FALSE(readable("/tmp/a.png", t0 + 10s)) << "second read of the same drop";
  // b.png is 10 s + 1 ns old, one nanosecond past the limit.
  EXPECT_FALSE(readable("/tmp/b.png", t0 + 10s + 1ns));
  EXPECT_FALSE(readable("/tmp/never.png", t0));
}

TEST_F(DropTableTest, DropAfterEnterRefreshesTheInstant) {
  event(t0, drag(Kind::Enter, {"/tmp/a.png"}));
  // The Drop records a.png again at t0 + 3 s, so at t0 + 12 s it is 9 s old rather than 12.
  event(t0 + 3s, drag(Kind::Drop, {"/tmp/a.png"}));
  EXPECT_TRUE(readable("/tmp/a.png", t0 + 12s));
}

TEST_F(DropTableTest, LeaveClearsCurrentAndEarlierDrops) {
  // The earlier Drop entry has to go too: Leave empties the whole table, not just what the current
  // drag added.
  event(t0, drag(Kind::Drop, {"/tmp/earlier.png"}));
  event(t0 + 1s, drag(Kind::Enter, {"/tmp/a.png"}));
  event(t0 + 2s, drag(Kind::Leave));
  EXPECT_FALSE(readable("/tmp/earlier.png", t0 + 2s));
  EXPECT_FALSE(readable("/tmp/a.png", t0 + 2s));
}

TEST_F(DropTableTest, OverAndOtherWindowEventsNeitherReadTheClockNorTouchTheTable) {
  event(t0, drag(Kind::Enter, {"/tmp/a.png"}));
  // Taken after the Enter, so the three events below must add no readings at all.
  const int readings = *clock.readings;
  event(t0 + 20s, drag(Kind::Over, {"/tmp/b.png"}));
  event(t0 + 20s, app::WindowResized{800, 600});
  event(t0 + 20s, app::WindowFocused{true});
  EXPECT_EQ(*clock.readings, readings);
  // Not pruned by Over: the entry is still there, only too old to read.
  at(t0 + 20s);
  // Still t0 after 20 s, since Over neither pruned it nor gave it a new instant. The path listed
  // by Over was never recorded.
  EXPECT_EQ(consumed_instant("/tmp/a.png"), t0);
  EXPECT_EQ(consumed_instant("/tmp/b.png"), std::nullopt);
}

TEST_F(DropTableTest, EnterAndDropPruneExpiredEntriesEvenWithoutPaths) {
  event(t0, drag(Kind::Drop, {"/tmp/old.png"}));
  event(t0 + 1s, drag(Kind::Drop, {"/tmp/newer.png"}));
  event(t0 + 10s, drag(Kind::Enter));  // old is exactly 10 s old: kept
  at(t0 + 10s);
  // Pruning keeps an entry at exactly 10 s, the same boundary the read check uses.
  EXPECT_EQ(consumed_instant("/tmp/old.png"), t0);

  event(t0 + 20s, drag(Kind::Drop, {"/tmp/c.png"}));
  event(t0 + 21s + 1ns, drag(Kind::Enter));  // newer is now 20 s old, c 1 s
  // newer was recorded at t0 + 1 s, so by t0 + 21 s + 1 ns it is 20 s + 1 ns old, and an Enter
  // with no paths pruned it.
  EXPECT_EQ(consumed_instant("/tmp/newer.png"), std::nullopt);
  EXPECT_EQ(consumed_instant("/tmp/c.png"), t0 + 20s);
}

TEST_F(DropTableTest, APathListedTwiceOrSpelledTwoWaysIsOneEntry) {
  // Doubled separators, "." and a repeat all reduce to one key, so the drop gives a single read.
  event(t0, drag(Kind::Drop, {"/tmp/x/a.png", "/tmp//x/./a.png", "/tmp/x/a.png"}));
  // A trailing separator in the lookup still matches the entry.
  EXPECT_TRUE(readable("/tmp/x/a.png/", t0 + 1s));
  EXPECT_FALSE(readable("/tmp/x/a.png", t0 + 1s));
}

// A name that is not UTF-8 reaches the page with U+FFFD in place of its bad bytes: the page can
// only ever send that text back, and it must lead to the file that was dropped.
TEST_F(DropTableTest, ANameThatIsNotUtf8IsKeyedByTheTextThePageSees) {
  // These bytes are not valid UTF-8, so the page is shown each bad byte as U+FFFD.
  const std::filesystem::path latin1 = "/tmp/caf\xe9/photo \xff\xfe.png";
  event(t0, drag(Kind::Drop, {latin1}));
  at(t0 + 1s);
  // The lookup text also carries a doubled separator, so text keys are compared by components as
  // well.
  auto recorded = table.consume("/tmp/caf\uFFFD//photo \uFFFD\uFFFD.png");
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->file, latin1) << "the file opens by its own bytes";
  // Only one recorded file gives this text, so the entry is not ambiguous.
  EXPECT_FALSE(recorded->ambiguous);
}

// Two files that the page sees under one text: whichever it asks for, it may mean the other.
TEST_F(DropTableTest, TwoFilesUnderOneTextAreNeitherReadable) {
  // A case is ambiguous only when different files give the same page text; one file recorded
  // twice, in any spelling, is not.
  struct Case {
    const char* what;
    std::vector<std::vector<std::filesystem::path>> drops;  // one event each
    bool ambiguous;
  };
  const Case cases[] = {
      {"two bad bytes in one drop", {{"/tmp/x\xfe.png", "/tmp/x\xff.png"}}, true},
      {"a bad byte and a real U+FFFD", {{"/tmp/x\uFFFD.png"}, {"/tmp/x\xff.png"}}, true},
      {"Enter then Drop of other files", {{"/tmp/d\xc0/x.png"}, {"/tmp/d\xc1/x.png"}}, true},
      {"one file spelled two ways", {{"/tmp/x\xff.png"}, {"/tmp//./x\xff.png"}}, false},
      {"one file in Enter and Drop", {{"/tmp/x\xff.png"}, {"/tmp/x\xff.png"}}, false},
  };
  for (const auto& c : cases) {
    // A Leave first empties the table, so no case sees entries left by the one before.
    event(t0, drag(Kind::Leave));
    for (const auto& paths : c.drops) event(t0, drag(Kind::Drop, paths));
    // The case looks up the text of the last path it recorded.
    const std::string text = app::page_path_text(c.drops.back().back());
    auto recorded = table.consume(text);
    ASSERT_TRUE(recorded) << c.what;
    EXPECT_EQ(recorded->ambiguous, c.ambiguous) << c.what;
    // Files that collide share a single entry, so one read takes it and a second finds nothing.
    EXPECT_EQ(table.consume(text), std::nullopt) << c.what << ": one entry for the text";
  }
}

// The table is owned by the test, by the DropListener and by the registered listener.
TEST_F(DropTableTest, ListenerHoldsOneReferenceAndTheOnceFormReleasesIt) {
  auto shared = std::make_shared<DropAuthorization>(clock.clock());
  DropListener listener{shared};
  app::WindowEventListener registered = make_window_event_listener(shared);
  // Three owners: shared, listener, and the listener made by make_window_event_listener.
  EXPECT_EQ(shared.use_count(), 3);
  registered(app::WindowRef{"other"}, drag(Kind::Drop, {"/tmp/a.png"}));
  // The once form takes the listener by move and runs it a single time.
  for_testing::handle_window_event_once(std::move(listener), app::WindowRef{"main"},
                                        drag(Kind::Drop, {"/tmp/b.png"}));
  // The moved listener's reference is gone; the registered one still holds its own.
  EXPECT_EQ(shared.use_count(), 2);
  EXPECT_TRUE(shared->consume("/tmp/a.png").has_value()) << "a drag onto any window counts";
  EXPECT_TRUE(shared->consume("/tmp/b.png").has_value());
}

// An exception thrown while the table holds its lock leaves the lock poisoned, and every later
// call that takes the lock then ends the process.
TEST(DropTablePoisoning, AFailureWhileHoldingTheLockMakesLaterLockingFatal) {
  DropAuthorization table;
  // The path is long enough that copying it needs the heap, beyond any small-string buffer, so the
  // copy inside record() can be made to fail.
  const std::vector<std::filesystem::path> paths{"/tmp/a-path-long-enough-to-need-the-heap.png"};
  // A limit of 0 makes every allocation throw std::bad_alloc.
  fail_allocations_from = 0;
  EXPECT_THROW(table.record(paths), std::bad_alloc);
  // The limit is restored before the death tests, so their child processes can allocate normally.
  fail_allocations_from = SIZE_MAX;

  // The exit message names the lock and the exception that poisoned it.
  EXPECT_EXIT(table.record(paths), ::testing::ExitedWithCode(101),
              "^drop authorization lock: poisoned lock: std::bad_alloc\n$");
  EXPECT_EXIT((void)table.consume("/tmp/a.png"), ::testing::ExitedWithCode(101),
              "^drop authorization lock: ");
  EXPECT_EXIT(table.clear(), ::testing::ExitedWithCode(101), "^drop authorization lock: ");
}

// Path keys: equal by components, with a hash that agrees.
struct PathCase {
  const char* a;
  const char* b;
  bool equal;
};

// Each pair is checked in both orders. Hashes must match only for equal pairs, since unequal paths
// may share a hash.
void expect_path_cases(std::span<const PathCase> cases, PathStyle style) {
  for (const auto& c : cases) {
    EXPECT_EQ(path_components_equal(c.a, c.b, style), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(path_components_equal(c.b, c.a, style), c.equal) << c.b << " vs " << c.a;
    if (c.equal) {
      EXPECT_EQ(path_components_hash(c.a, style), path_components_hash(c.b, style))
          << c.a << " vs " << c.b;
    }
  }
}

// In the Windows style both separators count, the drive letter ignores case but the other
// components do not, and "." and a trailing separator are dropped. ".." is not resolved, and
// "C:Users" is relative to the drive's directory.
TEST(PathKey, WindowsSpellingsOfOnePath) {
  const PathCase cases[] = {
      {R"(C:\Users\u\a.png)", "C:/Users/u/a.png", true},
      {R"(C:\Users\u\a.png)", R"(c:\Users\u\a.png)", true},
      {R"(C:\Users\u\a.png)", R"(C:\\Users\u\\a.png)", true},
      {R"(C:\Users\u\a.png)", R"(C:\Users\.\u\a.png\)", true},
      {R"(C:\Users\u\a.png)", R"(C:\users\u\a.png)", false},
      {R"(C:\Users\u\a.png)", R"(C:\Users\u\A.png)", false},
      {R"(C:\Users\u\a.png)", R"(D:\Users\u\a.png)", false},
      {R"(C:\Users\u\a.png)", R"(C:Users\u\a.png)", false},  // relative to the drive's directory
      {R"(C:\Users\u\a.png)", R"(C:\Users\v\..\u\a.png)", false},
      {R"(C:\ab\c)", R"(C:\a\bc)", false},
  };
  expect_path_cases(cases, PathStyle::Windows);
}

// In the POSIX style only "/" separates components and every byte of a name counts, case included.
// A path without a leading "/" is relative and differs from the absolute one.
TEST(PathKey, PosixSpellingsOfOnePath) {
  const PathCase cases[] = {
      {"/home/u/a.png", "/home//u/a.png", true},
      {"/home/u/a.png", "/home/u/./a.png/", true},
      {"/home/u/a.png", "/home/U/a.png", false},
      {"/home/u/a.png", "home/u/a.png", false},
      // "\" and ":" are ordinary name bytes here: these name other files.
      {"/home/u/a.png", R"(/home/u\a.png)", false},
      {"/c:/a.png", "/C:/a.png", false},
  };
  expect_path_cases(cases, PathStyle::Posix);
}

// Gives the last real name. A trailing separator or "." is skipped, so "/tmp/dir/." gives "dir".
// There is no name for "..", a root, an empty path or a bare drive.
TEST(PathKey, FinalComponent) {
  struct Case {
    const char* path;
    PathStyle style;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {
      {"/tmp/a.png", PathStyle::Posix, "a.png"},
      {"/tmp/a.png/", PathStyle::Posix, "a.png"},
      {"/tmp/dir/.", PathStyle::Posix, "dir"},
      {"a.png", PathStyle::Posix, "a.png"},
      {R"(/tmp/a\b.png)", PathStyle::Posix, R"(a\b.png)"},
      {"/tmp/..", PathStyle::Posix, std::nullopt},
      {"/", PathStyle::Posix, std::nullopt},
      {"", PathStyle::Posix, std::nullopt},
      {R"(C:\Users\u\Photo.JPG)", PathStyle::Windows, "Photo.JPG"},
      {"C:", PathStyle::Windows, std::nullopt},
      {R"(C:\)", PathStyle::Windows, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(final_path_component(c.path, c.style), c.name) << c.path;
}

}  // namespace
}  // namespace qv::shell
