/*
 * Checks listing a folder through iterators, the coroutines of the same library, and the removal
 * of a folder's contents. A context's Enumerate pushes entries into a callback, while begin() and
 * ++ hand them out one at a time and leave the listing halted between steps. The Scripted context
 * counts the entries it gave and how often its frame was left, which tells a halted listing from a
 * finished, dropped or failed one. The RemoveAll tests work on real temporary files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/CoRoutine.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "FileSystemTestSupport.h"

namespace {

using poly::PolyContext;
using testing_support::Entries;
using testing_support::TempFolder;

Entries Loop(const PolyContext& context) {
  Entries entries;
  for (auto i = context.begin(); i != context.end(); ++i) entries.emplace_back(i->name, i->isDirectory);
  return entries;
}

// Counts how often a listing's frames were destroyed.
struct Guard {
  explicit Guard(int& destroyed) : destroyed_(destroyed) {}
  ~Guard() { ++destroyed_; }
  int& destroyed_;
};

// A listing of numbered entries that records its progress and can fail at a given entry.
class Scripted : public testing_support::NullContext {
 public:
  // The default of -1 never equals an index, since i starts at 0, so such a listing does not fail.
  Scripted(int count, int failAt = -1) : count_(count), failAt_(failAt) {}
  void Enumerate(PolyContext::EnumCallback callback, bool, const std::wstring& prefix) override {
    // Declared before the loop, so a normal return, the exception below and an abandoned listing
    // each add one to unwound.
    const Guard guard(unwound);
    for (int i = 0; i < count_; ++i) {
      if (i == failAt_) throw std::runtime_error("listing failed");
      // Counted before the callback, where the listing halts: while entry 0 is being looked at,
      // given is already 1.
      ++given;
      callback(PolyContext::EnumValue{prefix + std::to_wstring(i), false});
    }
    // Reached only when the loop has run out; a dropped or failing listing leaves it false.
    finished = true;
  }

  int given = 0;
  int unwound = 0;
  bool finished = false;

 private:
  int count_;
  int failAt_;
};

TEST(Enumeration, EmptyFolderAndMissingFolder) {
  TempFolder temp;
  const PolyContext empty(poly::PolyContext_Impl_CRT::Create(temp.Root()));
  EXPECT_TRUE(empty.begin() == empty.end());
  const PolyContext missing(poly::PolyContext_Impl_CRT::Create(temp.Root() + L"missing/"));
  EXPECT_TRUE(missing.begin() == missing.end());
}

TEST(Enumeration, LoopSeesBareNamesInOrder) {
  TempFolder temp;
  temp.Write("c.txt");
  temp.Write("a.txt");
  temp.Write("b.txt");
  temp.Write("sub/deeper.txt");
  const PolyContext folder(poly::PolyContext_Impl_CRT::Create(temp.Root()));
  // Written as c, a, b but listed in order; sub appears as a folder and deeper.txt stays out,
  // because this listing does not recurse.
  EXPECT_EQ(Loop(folder), (Entries{{L"a.txt", false}, {L"b.txt", false}, {L"c.txt", false}, {L"sub", true}}));
}

TEST(Enumeration, FirstEntryIsReadyBeforeTheListingEnds) {
  boost::intrusive_ptr<Scripted> listing(new Scripted(1000));
  const PolyContext context(listing);
  // begin() already runs the listing up to its first callback, so one of the 1000 entries has been
  // given.
  auto i = context.begin();
  EXPECT_EQ(i->name, L"0");
  EXPECT_EQ(listing->given, 1);
  ++i;
  EXPECT_EQ((*i).name, L"1");
  EXPECT_EQ(listing->given, 2);
  EXPECT_FALSE(listing->finished);
}

TEST(Enumeration, DroppingAnUnfinishedIteratorUnwindsTheListing) {
  boost::intrusive_ptr<Scripted> listing(new Scripted(5));
  const PolyContext context(listing);
  for (auto i = context.begin(); i != context.end(); ++i) {
    // Leaving the loop destroys i while the listing is halted at entry 1, so two entries were
    // given and the frame has to unwind here.
    if (i->name == L"1") break;
  }
  EXPECT_EQ(listing->unwound, 1);
  EXPECT_FALSE(listing->finished);
  EXPECT_EQ(listing->given, 2);
  // A new begin() starts again from entry 0; unwound adds up over both listings, hence 2 below.
  EXPECT_EQ(Loop(context).size(), 5u);
  EXPECT_TRUE(listing->finished);
  EXPECT_EQ(listing->unwound, 2);
}

TEST(Enumeration, AnErrorInTheLoopUnwindsTheListingToo) {
  boost::intrusive_ptr<Scripted> listing(new Scripted(5));
  const PolyContext context(listing);
  try {
    // i is destroyed on the way to the handler, so unwound is already 1 inside the catch block.
    for (auto i = context.begin(); i != context.end(); ++i) throw common::read_write_error(i->name);
  } catch (const common::read_write_error& e) {
    EXPECT_EQ(e.path(), L"0");
    EXPECT_EQ(listing->unwound, 1);
  }
  EXPECT_EQ(listing->unwound, 1);
  EXPECT_FALSE(listing->finished);
}

TEST(Enumeration, AFinishedIteratorEqualsEndAndDropsQuietly) {
  boost::intrusive_ptr<Scripted> listing(new Scripted(1));
  const PolyContext context(listing);
  auto i = context.begin();
  EXPECT_FALSE(i == i);  // an unfinished iterator equals nothing
  // The only entry is used up, so this step lets Enumerate return and its guard count once; the
  // second ++ must not run it again.
  ++i;
  EXPECT_TRUE(i == context.end());
  EXPECT_TRUE(context.end() == context.end());
  EXPECT_TRUE(i == PolyContext::iterator());
  ++i;  // advancing past the end stays there
  EXPECT_TRUE(i == context.end());
  EXPECT_EQ(listing->unwound, 1);
}

TEST(Enumeration, FailuresOfTheListingReachTheLoop) {
  {
    // The failure at entry 0 comes before any callback, so begin() itself raises.
    const PolyContext context(new Scripted(5, 0));
    EXPECT_THROW(context.begin(), std::runtime_error);
  }
  boost::intrusive_ptr<Scripted> listing(new Scripted(5, 2));
  const PolyContext context(listing);
  auto i = context.begin();
  ++i;
  // Entries 0 and 1 were delivered; the step to entry 2 raises and leaves the iterator equal to
  // end, not standing on entry 1.
  EXPECT_THROW(++i, std::runtime_error);
  EXPECT_TRUE(i == context.end());
  EXPECT_EQ(listing->unwound, 1);
}

TEST(Enumeration, IteratorsNestAndKeepTheirContext) {
  TempFolder temp;
  temp.Write("a/1");
  temp.Write("a/2");
  temp.Write("b/3");
  std::vector<std::wstring> seen;
  PolyContext::iterator outer;
  {
    const PolyContext folder(poly::PolyContext_Impl_CRT::Create(temp.Root()));
    outer = folder.begin();
  }
  // The handle is gone; the listing still has its context.
  const PolyContext folder(poly::PolyContext_Impl_CRT::Create(temp.Root()));
  for (; outer != folder.end(); ++outer) {
    const PolyContext sub = folder.GetSubContext(outer->name);
    for (auto inner = sub.begin(); inner != sub.end(); ++inner) seen.push_back(outer->name + L"/" + inner->name);
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"a/1", L"a/2", L"b/3"}));
}

TEST(Enumeration, CoroutineFailureIsRaisedByResumeAndKillingUnwinds) {
  int unwound = 0;
  {
    poly::CoRoutine coroutine([&](const poly::CoRoutine::YieldFunction& yield) {
      const Guard guard(unwound);
      yield();
      yield();
    });
    // Creating the coroutine does not run its body; the first Resume does, up to the first yield.
    EXPECT_EQ(coroutine.GetState(), poly::CoRoutine::Suspended);
    coroutine.Resume();
    EXPECT_EQ(coroutine.GetState(), poly::CoRoutine::Suspended);
  }
  // The body was halted at its first yield; destroying the coroutine leaves it from there and runs
  // the guard.
  EXPECT_EQ(unwound, 1);

  poly::CoRoutine failing([](const poly::CoRoutine::YieldFunction&) { throw common::unknown_error(L"x"); });
  EXPECT_THROW(failing.Resume(), common::unknown_error);
  EXPECT_EQ(failing.GetState(), poly::CoRoutine::Finished);
  EXPECT_NO_THROW(failing.Resume());

  // Killed before it ever ran: the body never starts.
  bool started = false;
  { poly::CoRoutine never([&](const poly::CoRoutine::YieldFunction&) { started = true; }); }
  EXPECT_FALSE(started);
}

TEST(Enumeration, CoroutinesNestAndUnwindInsideOut) {
  int outerUnwound = 0;
  int innerUnwound = 0;
  std::string trace;
  {
    poly::CoRoutine outer([&](const poly::CoRoutine::YieldFunction& yieldOuter) {
      const Guard guard(outerUnwound);
      // Lives in outer's frame and is declared after guard, so unwinding outer destroys inner
      // first, while inner is still suspended in its endless loop.
      poly::CoRoutine inner([&](const poly::CoRoutine::YieldFunction& yieldInner) {
        const Guard innerGuard(innerUnwound);
        for (;;) {
          trace += "i";
          yieldInner();
        }
      });
      for (;;) {
        inner.Resume();
        trace += "o";
        yieldOuter();
      }
    });
    // Each Resume runs one step of inner, then adds outer's letter and yields, giving "io" per
    // call.
    outer.Resume();
    outer.Resume();
    EXPECT_EQ(trace, "ioio");
  }
  EXPECT_EQ(innerUnwound, 1);
  EXPECT_EQ(outerUnwound, 1);
}

TEST(Enumeration, ManyListingsSuspendedAtOnce) {
  TempFolder temp;
  temp.Write("a.txt");
  temp.Write("b.txt");
  const PolyContext folder(poly::PolyContext_Impl_CRT::Create(temp.Root()));
  std::vector<PolyContext::iterator> open;
  for (int i = 0; i < 200; ++i) open.push_back(folder.begin());
  for (auto& i : open) {
    EXPECT_EQ(i->name, L"a.txt");
    ++i;
  }
  // Drops 100 listings halted at b.txt; the remaining ones must still advance to their end.
  open.resize(100);
  for (auto& i : open) EXPECT_EQ((++i) == folder.end(), true);
}

class RemoveAll : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.Write("box/f1.txt");
    temp_.Write("box/f2.txt");
    temp_.Write("box/sub/g.txt");
    temp_.Write("box/sub/deep/h.txt");
  }
  TempFolder temp_;
  // Must follow temp_, whose Root() it uses. It is built before SetUp writes the files, so it may
  // name a folder that is not there yet.
  PolyContext box_{poly::PolyContext_Impl_CRT::Create(temp_.Root() + L"box/")};
};

TEST_F(RemoveAll, WithoutRecursionFoldersStay) {
  box_.RemoveAll(false);
  EXPECT_FALSE(std::filesystem::exists(temp_ / "box/f1.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "box/f2.txt"));
  EXPECT_TRUE(std::filesystem::exists(temp_ / "box/sub/g.txt"));
}

TEST_F(RemoveAll, RecursionEmptiesAndRemovesSubFolders) {
  box_.RemoveAll(true);
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "box"));
  EXPECT_TRUE(std::filesystem::is_empty(temp_ / "box"));
}

TEST_F(RemoveAll, ReadOnlyFilesStayWithTheirFolders) {
  temp_.MakeReadOnly("box/sub/deep/h.txt");
  // h.txt is kept, so deep and sub are not empty and stay too, yet g.txt and f1.txt go and nothing
  // is raised.
  EXPECT_NO_THROW(box_.RemoveAll(true));
  EXPECT_TRUE(std::filesystem::exists(temp_ / "box/sub/deep/h.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "box/sub/g.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "box/f1.txt"));
}

TEST_F(RemoveAll, NamesWithBackslashesCannotLeadElsewhere) {
  // A name holding '\' is not listed at all: it cannot be addressed as one component.
  temp_.Write("box/..\\..\\victim.txt");
  temp_.Write("victim.txt", "keep");
  box_.RemoveAll(true);
  EXPECT_EQ(temp_.Read("victim.txt"), "keep");
}

TEST_F(RemoveAll, DoesNotFollowLinksOutOfTheFolder) {
  temp_.Write("outside/keep.txt", "keep");
  // The target lies beside box, not under it; if recursion entered the link like a folder,
  // keep.txt would be lost.
  std::filesystem::create_directory_symlink(temp_ / "outside", temp_ / "box/link");
  box_.RemoveAll(true);
  EXPECT_EQ(temp_.Read("outside/keep.txt"), "keep");
}

}  // namespace
