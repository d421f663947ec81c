#include "platform/app/async_runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <new>
#include <stdexcept>
#include <thread>

namespace qv::app {
namespace {

using namespace std::chrono_literals;

// Polls until the pool has `count` workers or a deadline generous enough for a loaded machine.
bool threads_reach(const WorkerPool& pool, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (pool.threads() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(WorkerPool, ABurstGetsAThreadPerTaskAndIdleWorkersEnd) {
  WorkerPool pool(100ms);
  constexpr int kBurst = 64;
  // Every task waits until all of them run: only a thread per task lets the burst finish.
  std::latch all_running(kBurst);
  std::latch finished(kBurst);
  for (int i = 0; i < kBurst; ++i)
    pool.spawn([&] {
      all_running.arrive_and_wait();
      finished.count_down();
    });
  finished.wait();
  EXPECT_EQ(pool.threads(), static_cast<std::size_t>(kBurst));
  EXPECT_TRUE(threads_reach(pool, 0)) << pool.threads() << " workers stayed";

  // The pool starts again after its workers have ended.
  std::promise<void> ran;
  pool.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
}

TEST(WorkerPool, ATaskThatThrowsEndsOnlyItself) {
  WorkerPool pool(10s);
  struct Case {
    std::function<void()> thrower;
    std::string rejection;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "no memory for this command"},
      {[] { throw std::runtime_error("boom"); }, std::string(kTaskFailedText)},
      {[] { throw 42; }, std::string(kTaskFailedText)},
  };
  for (const auto& c : cases) {
    std::promise<nlohmann::json> rejected;
    auto responder = std::make_shared<Responder>(
        [](std::string) {}, [&](nlohmann::json value) { rejected.set_value(std::move(value)); });
    spawn_call(pool, responder, "no memory for this command", c.thrower);
    auto answer = rejected.get_future();
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << c.rejection;
    EXPECT_EQ(answer.get(), nlohmann::json(c.rejection));
  }

  // An answer given before the throw stands; the rejection is dropped.
  std::promise<std::string> resolved;
  std::atomic<int> rejections{0};
  auto responder =
      std::make_shared<Responder>([&](std::string text) { resolved.set_value(std::move(text)); },
                                  [&](nlohmann::json) { ++rejections; });
  spawn_call(pool, responder, "no memory", [responder] {
    responder->resolve("1");
    throw std::runtime_error("after the answer");
  });
  EXPECT_EQ(resolved.get_future().get(), "1");

  // A bare task may throw too, and the pool goes on.
  pool.spawn([] { throw std::logic_error("bare"); });
  std::promise<void> ran;
  pool.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(rejections.load(), 0);
}

}  // namespace
}  // namespace qv::app
