#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Foundation/common/Counted.h"

namespace {

struct Probe : common::basic_counted {
  explicit Probe(std::atomic<int>& deaths) : deaths(deaths) {}
  ~Probe() override { deaths.fetch_add(1); }
  std::atomic<int>& deaths;
};

// Two threads taking and dropping holders of one object at once must neither free it early nor leak it:
// the sound thread does this to game objects while the main thread ticks them.
TEST(Counted, HoldersOnTwoThreadsKeepTheCountExact) {
  std::atomic<int> deaths{0};
  boost::intrusive_ptr<Probe> shared(new Probe(deaths));
  std::atomic<bool> go{false};
  auto churn = [&] {
    while (!go.load()) {
    }
    for (int i = 0; i < 200000; ++i) {
      boost::intrusive_ptr<Probe> local(shared);
      boost::intrusive_ptr<Probe> copy(local);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) threads.emplace_back(churn);
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared->use_count(), 1);
  EXPECT_EQ(deaths.load(), 0);
  shared.reset();
  EXPECT_EQ(deaths.load(), 1);
}

}  // namespace

#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace {

// The file system's shared root and the end iterator every listing compares with are held and let go
// by the loading thread and the main thread at once: their counts come back exact.
TEST(Counted, TheSharedRootAndEndIteratorOnTwoThreads) {
  const auto table = poly::CreateRootContext();
  const poly::PolyContext::iterator end = poly::PolyContext().end();
  const int rootCount = table->use_count();
  auto churn = [] {
    for (int i = 0; i < 100000; ++i) {
      const poly::PolyContext root;
      poly::PolyContext copy(root);
      const poly::PolyContext::iterator last = copy.end();
      EXPECT_TRUE(last == root.end());
    }
  };
  std::thread first(churn);
  std::thread second(churn);
  first.join();
  second.join();
  EXPECT_EQ(table->use_count(), rootCount);
  // Still usable: its end iterator was never freed under a holder.
  EXPECT_TRUE(end == poly::PolyContext().end());
}

}  // namespace
