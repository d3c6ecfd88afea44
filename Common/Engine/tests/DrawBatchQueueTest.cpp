// The draw batch queue as pure logic: instances that answer scripted batch modes and compatibility
// keys per level and write what is asked of them into one log with the meshes and effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/render/DrawBatchQueue.h"
#include "RenderTestSupport.h"

namespace {

using render_test::CallLog;
using render_test::RecordingEffectImpl;
using render_test::TestEffect;
using render_test::TestMesh;

// Modes by level (the last one repeats below) and a key per level: instances with equal keys at a
// level are compatible there.
class ScriptedInstance : public render::EffectInstance {
 public:
  // Keeps a reference to the log, so the log must outlive the instance.
  ScriptedInstance(render::BasicEffectPtr effect, CallLog& log, std::string name, std::vector<int> modes,
                   std::vector<int> keys)
      : EffectInstance(std::move(effect)), log_(log), name_(std::move(name)), modes_(std::move(modes)),
        keys_(std::move(keys)) {}
  void Apply() override { log_.push_back("apply " + name_); }
  // Instances match when both have the same key of zero or more at this level. A negative or
  // missing key matches nothing, not even an equal one, and neither does an instance of another
  // class.
  bool IsCompatible(int level, const EffectInstance& other) override {
    const auto* scripted = dynamic_cast<const ScriptedInstance*>(&other);
    return scripted != nullptr && KeyAt(level) >= 0 && KeyAt(level) == scripted->KeyAt(level);
  }
  // Levels past the end use the last mode: with {2, 5}, level 3 gives 5. An empty list gives 5 at
  // every level.
  int GetBatchMode(int level) override {
    return modes_.empty() ? 5 : modes_[std::min<std::size_t>(static_cast<std::size_t>(level), modes_.size() - 1)];
  }
  // Logs the level instead of calling Apply, so the expected logs show at which depth of the queue
  // an instance was prepared.
  int PreparePass(int level) override {
    log_.push_back("prep " + name_ + " " + std::to_string(level));
    return 0;
  }
  // Levels beyond the list give -1, which IsCompatible treats as no match.
  int KeyAt(int level) const {
    return static_cast<std::size_t>(level) < keys_.size() ? keys_[static_cast<std::size_t>(level)] : -1;
  }

 private:
  CallLog& log_;
  std::string name_;
  std::vector<int> modes_;
  std::vector<int> keys_;
};

// Sets the primitive count alone; the other range values keep their defaults, so ranges with equal
// counts are equal as a whole.
geometry::DrawRange QueueRange(int primitives) {
  geometry::DrawRange range;
  range.primitiveCount = primitives;
  return range;
}

struct QueueSetup {
  // Declared first so that it is destroyed last: the effect implementation and the meshes held by
  // the queue write to it.
  CallLog log;
  render::DrawBatchQueue queue;
  render::BasicEffectPtr effect;

  explicit QueueSetup(int passes = 1) : effect(new TestEffect(new RecordingEffectImpl(log, passes), 0)) {}
  render::MeshInterfacePtr Mesh(const std::string& name) { return new TestMesh(log, name, 3, 1); }
  // The log of the queue's drawing, without the effect's own Begin and End.
  CallLog Drawn() {
    // Drops whatever was logged while queueing, so the result covers this one Draw.
    log.clear();
    queue.Draw();
    CallLog drawn;
    for (const std::string& call : log)
      if (call != "impl.Begin" && call != "impl.End") drawn.push_back(call);
    return drawn;
  }
};

TEST(DrawBatchQueue, CompatibleInstancesShareAGroupPreparedOncePerPassAndDrawInCallOrder) {
  QueueSetup s(2);
  ScriptedInstance a(s.effect, s.log, "a", {1, 4}, {7}), b(s.effect, s.log, "b", {1, 4}, {7});
  ScriptedInstance c(s.effect, s.log, "c", {1, 4}, {8});
  // Instance b has a's key 7 and joins its group although c was queued between them, so m3 is
  // drawn before m2. The group is prepared at level 0 by its first instance alone, which is why
  // "prep b 0" does not appear. The whole sequence repeats for the second pass.
  s.queue.Add(s.Mesh("m1"), QueueRange(1), a);
  s.queue.Add(s.Mesh("m2"), QueueRange(1), c);
  s.queue.Add(s.Mesh("m3"), QueueRange(1), b);
  const CallLog pass = {"prep a 0", "bind m1", "prep a 1", "draw m1 1", "bind m3", "prep b 1", "draw m3 1",
                        "prep c 0", "bind m2", "prep c 1", "draw m2 1"};
  CallLog expected = {"impl.BeginPass 0"};
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), {"impl.EndPass", "impl.BeginPass 1"});
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.push_back("impl.EndPass");
  EXPECT_EQ(s.Drawn(), expected);
  EXPECT_EQ(s.queue.Count(), 3u);
}

// Queueing three draws with instances of the given modes and keys gives these draws and preparations.
struct ModeCase {
  const char* what;
  std::vector<int> modes;
  // Indexed by level like the modes, but without repeating the last entry.
  std::vector<int> keys;
  bool sameMesh;  // all three draws of one mesh and range
  CallLog expected;
};

TEST(DrawBatchQueue, ContainersFollowTheInstancesModes) {
  // As the expected logs show, mode 1 groups compatible instances, 2 merges equal meshes and
  // ranges, 3 lists instances, 4 appends each draw and 5 ends the nesting. Geometry is recorded by
  // modes 2 and 4, so a chain without either prepares instances but draws nothing. In {2, 1, 5}
  // with keys {-1, 3} the merge ignores the key at level 0, and the group below matches on 3,
  // leaving one draw for three instances.
  const ModeCase cases[] = {
      {"merge by mesh at the top", {2, 5}, {}, true, {"bind m", "prep i0 0", "draw m 1"}},
      {"merge, then one group for compatible instances", {2, 1, 5}, {-1, 3}, true,
       {"bind m", "prep i0 1", "draw m 1"}},
      {"merge, then an instance list drawing the geometry per instance", {2, 3, 5}, {}, true,
       {"bind m", "prep i0 1", "draw m 1", "prep i1 1", "draw m 1", "prep i2 1", "draw m 1"}},
      {"append keeps every draw", {4, 5}, {}, true,
       {"bind m", "prep i0 0", "draw m 1", "bind m", "prep i1 0", "draw m 1", "bind m", "prep i2 0", "draw m 1"}},
      {"an instance list at the top records nothing", {3, 5}, {}, true, {}},
      {"groups whose nodes are leaves draw nothing", {1, 5}, {9}, false, {"prep i0 0"}},
      {"groups of instance lists prepare but keep no geometry", {1, 3, 5}, {9}, false,
       {"prep i0 0", "prep i0 1", "prep i1 1", "prep i2 1"}},
      {"groups, then merging per group", {1, 2, 5}, {9}, true, {"prep i0 0", "bind m", "prep i0 1", "draw m 1"}},
  };
  for (const ModeCase& c : cases) {
    QueueSetup s;
    // The queue calls the instances again while drawing, so they have to stay alive until Drawn
    // returns.
    std::vector<std::unique_ptr<ScriptedInstance>> instances;
    for (int i = 0; i < 3; ++i) {
      instances.push_back(
          std::make_unique<ScriptedInstance>(s.effect, s.log, "i" + std::to_string(i), c.modes, c.keys));
    }
    render::MeshInterfacePtr shared = s.Mesh("m");
    // Without sameMesh each draw gets a mesh object of its own. They share the name "m" in the log
    // but are different meshes to the queue.
    for (auto& instance : instances) s.queue.Add(c.sameMesh ? shared : s.Mesh("m"), QueueRange(1), *instance);
    CallLog drawn = s.Drawn();
    drawn.erase(drawn.begin());  // BeginPass
    drawn.pop_back();            // EndPass
    EXPECT_EQ(drawn, c.expected) << c.what;
  }
}

TEST(DrawBatchQueue, MergingNeedsTheSameMeshAndAllFiveRangeValues) {
  QueueSetup s;
  ScriptedInstance i(s.effect, s.log, "i", {2, 5}, {});
  render::MeshInterfacePtr mesh = s.Mesh("m");
  geometry::DrawRange other = QueueRange(1);
  // One differing value is enough to prevent a merge. The third draw equals the first and joins it
  // across the second, so four queued draws leave three.
  other.startVertex = 4;
  s.queue.Add(mesh, QueueRange(1), i);
  s.queue.Add(mesh, other, i);
  s.queue.Add(mesh, QueueRange(1), i);
  s.queue.Add(s.Mesh("n"), QueueRange(1), i);
  EXPECT_EQ(s.Drawn(), (CallLog{"impl.BeginPass 0", "bind m", "prep i 0", "draw m 1", "bind m", "prep i 0",
                                "draw m 1", "bind n", "prep i 0", "draw n 1", "impl.EndPass"}));
}

TEST(DrawBatchQueue, EffectsWithoutPassesBeginAndEndOnly) {
  QueueSetup s(0);
  ScriptedInstance i(s.effect, s.log, "i", {1, 4}, {1});
  s.queue.Add(s.Mesh("m"), QueueRange(1), i);
  s.log.clear();
  // Draw is called directly because Drawn filters out the two entries this test is about. The
  // effect is begun and ended although a draw is queued and there is no pass to show it in.
  s.queue.Draw();
  EXPECT_EQ(s.log, (CallLog{"impl.Begin", "impl.End"}));
}

TEST(DrawBatchQueue, ClearDropsMeshesAndEffectsAndAnEmptyQueueDrawsNothing) {
  QueueSetup s;
  ScriptedInstance i(s.effect, s.log, "i", {1, 4}, {1});
  render::MeshInterfacePtr mesh = s.Mesh("m");
  s.queue.Add(mesh, QueueRange(1), i);
  // The queue shares ownership of the mesh. After Clear the count must be back at 1, the test's
  // own reference.
  EXPECT_GT(mesh->use_count(), 1);
  s.queue.Clear();
  EXPECT_EQ(mesh->use_count(), 1);
  EXPECT_EQ(s.queue.Count(), 0u);
  EXPECT_EQ(s.queue.EffectCount(), 0u);
  EXPECT_TRUE(s.Drawn().empty());
}

}  // namespace
