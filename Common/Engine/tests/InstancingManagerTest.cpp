// The instancing manager on the main renderer over the recording device: how records are grouped
// and where they are written, the stream pool behind them, the deferred draws of the batches and the
// skip rule; and the null back end, which lends no streams.
#include <gtest/gtest.h>

#include <cstring>

#include "D3DRendererSupport.h"
#include "Engine/managers/InstancingManager.h"
#include "Engine/render/InstanceStream.h"
#include "RenderTestSupport.h"

namespace {

using managers::InstancingManager;
using render_test::CallLog;
using render_test::D3DRendererTest;

// An effect whose instanced begin is logged apart from the plain one.
class InstancedTestEffect final : public render_test::TestEffect {
 public:
  // The base gets priority 10 while GetInstancedPriority answers 15, so an entry that shows 15
  // can't have taken the plain one. The log is held by reference and must outlive the effect.
  InstancedTestEffect(render::EffectImplPtr impl, CallLog& log) : TestEffect(std::move(impl), 10), log_(log) {}
  int BeginInstanced() override {
    log_.push_back("begin instanced");
    return TestEffect::BeginInstanced();
  }
  int GetInstancedPriority() const override { return 15; }

 private:
  CallLog& log_;
};

// An 84-byte record of the instance's id repeated; instances of one material merge.
class RecordInstance final : public render::EffectInstance {
 public:
  RecordInstance(render::BasicEffectPtr effect, CallLog& log, int id, int material = 0)
      : EffectInstance(std::move(effect)), log_(log), id_(id), material_(material) {
    InstancingEnabled = InstancingReady = true;
  }
  void Apply() override { log_.push_back("apply " + std::to_string(id_)); }
  bool IsCompatible(int, const EffectInstance& other) override { return &other == this; }
  int GetBatchMode(int level) override { return CommonBatchMode(level); }
  int PreparePass(int level) override { return CommonPreparePass(level); }
  // Only answers whether two records may share a group; nothing of the other is taken over. An
  // instance of another type fails the cast and is turned away.
  bool Merge(EffectInstance& other) override {
    auto* record = dynamic_cast<RecordInstance*>(&other);
    return record != nullptr && record->material_ == material_;
  }
  void Reset() override { log_.push_back("reset " + std::to_string(id_)); }
  // Must equal the bytes WriteInstanceData fills and advances by, since the offsets the tests
  // expect are multiples of it: 0, 84, 168.
  int GetInstanceDataSize() const override { return 84; }
  int WriteInstanceData(render::InstanceStreamImpl& stream) override {
    written = stream.GetWritePointer();
    std::memset(written, id_, 84);
    return stream.Advance(84);
  }

  std::uint8_t* written = nullptr;

 private:
  CallLog& log_;
  int id_;
  int material_;
};

// A device mesh of a quad (four vertices, two triangles).
render::Mesh InstancedQuad() {
  render::Mesh mesh(0x002, geometry::TriangleList, 4, 6);
  // Two triangles that share the edge from 1 to 2. The indices are in place before
  // UpdateDrawRange, so the range is taken from the filled mesh.
  mesh.indices.indices = {0, 1, 2, 2, 1, 3};
  mesh.UpdateDrawRange();
  mesh.RecreateRenderMesh();
  return mesh;
}

class InstancingTest : public D3DRendererTest {
 protected:
  void SetUp() override {
    D3DRendererTest::SetUp();
    quad = InstancedQuad();
    quad.RecreateRenderMesh();
  }
  void TearDown() override {
    // The streams and the render mesh are given up while a renderer still exists, before the base
    // tears down.
    manager.Clear();
    quad.DropRenderMesh();
    D3DRendererTest::TearDown();
  }
  render::BasicEffectPtr MakeEffect() {
    return render::BasicEffectPtr(new InstancedTestEffect(new render_test::RecordingEffectImpl(log), log));
  }
  std::vector<std::unique_ptr<RecordInstance>> MakeInstances(const render::BasicEffectPtr& effect, int count,
                                                             int material = 0) {
    std::vector<std::unique_ptr<RecordInstance>> made;
    // Ids run from 1 to 250 and then start again: they fit the byte that memset writes, and 0
    // stays out, so a written record differs from zeroed memory. The counter goes on across calls,
    // so four calls for one instance each give 1, 2, 3 and 4.
    for (int i = 0; i < count; ++i)
      made.push_back(std::make_unique<RecordInstance>(effect, log, static_cast<int>(ids_++ % 250 + 1), material));
    return made;
  }

  CallLog log;
  render::Mesh quad;
  InstancingManager manager;

 private:
  int ids_ = 0;
};

TEST_F(InstancingTest, MergingInstancesOfOneRangeShareAGroupAndABatchWithConsecutiveRecords) {
  const render::BasicEffectPtr effect = MakeEffect();
  auto instances = MakeInstances(effect, 3);
  for (auto& instance : instances) ASSERT_TRUE(manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instance));

  ASSERT_EQ(manager.GetEntries().size(), 1u);
  const auto& entry = *manager.GetEntries()[0];
  ASSERT_EQ(entry.Groups.size(), 1u);
  ASSERT_EQ(entry.Groups[0]->Batches.size(), 1u);
  EXPECT_EQ(&entry.Groups[0]->Proxy->GetTarget(), instances[0].get());
  const auto& records = entry.Groups[0]->Batches[0]->GetRecords();
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].Offset, static_cast<int>(84 * i));
    EXPECT_EQ(records[i].Instance, instances[i].get());
    // The record's bytes are where the offset says, in the one stream.
    EXPECT_EQ(instances[i]->written, instances[0]->written + 84 * i);
    // Index 83 is the last byte of the record. It still holds the id, 1 to 3, so the record was
    // filled to its end and the next one, starting at 84, didn't run into it.
    EXPECT_EQ(instances[i]->written[83], static_cast<std::uint8_t>(i + 1));
  }
  EXPECT_EQ(manager.GetStreamCount(), 1u);
}

TEST_F(InstancingTest, EffectsMaterialsAndRangesOpenEntriesGroupsAndBatches) {
  const render::BasicEffectPtr first = MakeEffect(), second = MakeEffect();
  auto a = MakeInstances(first, 1, 0), b = MakeInstances(first, 1, 1), c = MakeInstances(second, 1, 0),
       d = MakeInstances(first, 1, 0);
  // One triangle instead of two. The effect and material are those of the first instance, so only
  // the range can tell the two apart.
  geometry::DrawRange half = quad.drawRange;
  half.primitiveCount = 1;
  // The first instance opens an entry, a group and a batch. The second differs in material and
  // adds a group, the third in effect and adds an entry, the fourth in range and adds a batch to
  // the first group.
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *a[0]);
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *b[0]);
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *c[0]);
  manager.AddInstance(quad.GetRenderMesh(), half, *d[0]);
  ASSERT_EQ(manager.GetEntries().size(), 2u);
  EXPECT_EQ(manager.GetEntries()[0]->Groups.size(), 2u) << "materials 0 and 1";
  EXPECT_EQ(manager.GetEntries()[0]->Groups[0]->Batches.size(), 2u) << "the whole quad and its half";
  EXPECT_EQ(manager.GetEntries()[1]->Groups.size(), 1u);
  EXPECT_EQ(manager.GetEntries()[1]->Effect->GetPriority(), 15) << "the instanced priority";
  EXPECT_EQ(manager.GetStreamCount(), 1u) << "one stream for every record";
}

TEST_F(InstancingTest, TheHundredAndTwentiethRecordStartsASecondStream) {
  const render::BasicEffectPtr effect = MakeEffect();
  auto instances = MakeInstances(effect, 120);
  // 119 records take 119 * 84 = 9996 bytes and must still fit; the next would end at 10080 and
  // must not.
  for (int i = 0; i < 119; ++i) manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instances[i]);
  EXPECT_EQ(manager.GetStreamCount(), 1u);
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instances[119]);
  EXPECT_EQ(manager.GetStreamCount(), 2u);
  const auto& records = manager.GetEntries()[0]->Groups[0]->Batches[0]->GetRecords();
  EXPECT_EQ(records[118].Offset, 118 * 84);
  // The new stream is written from its start, yet the record stays in the same batch. A batch may
  // therefore span streams, and each record has to name its own.
  EXPECT_EQ(records[119].Offset, 0);
  EXPECT_NE(records[119].Stream, records[118].Stream);
}

TEST_F(InstancingTest, ABatchBindsItsMeshOnceAndDrawsEachReadyRecordAtItsOffset) {
  const render::BasicEffectPtr effect = MakeEffect();
  auto instances = MakeInstances(effect, 3);
  // Turned off before it is added: the record still takes its place at bytes 84 to 167, but its
  // draw is left out, hence the offsets 0 and 168 below.
  instances[1]->InstancingReady = false;
  for (auto& instance : instances) manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instance);
  renderer->BeginScene();
  manager.Render();
  // Cleared between Render and EndScene, so what the checks find was issued by EndScene; Render
  // itself only queues the batches.
  rec().ClearLog();
  log.clear();
  renderer->EndScene();
  EXPECT_EQ(log.front(), "begin instanced");
  EXPECT_NE(std::find(log.begin(), log.end(), "reset 1"), log.end()) << "the group's shared part, once";
  EXPECT_EQ(std::count(log.begin(), log.end(), "apply 1"), 0) << "nothing per record but the stream";
  // Keeps the last two numbers of each binding of stream 1. The search starts three characters
  // from the end, ahead of a one-digit stride and the space before it, so it stops at the space
  // before the offset: a line ending in "168 0" gives " 168 0".
  std::vector<std::string> stream1;
  for (const std::string& call : rec().Calls("SetStreamSource"))
    if (call.rfind("SetStreamSource 1 ", 0) == 0) stream1.push_back(call.substr(call.rfind(' ', call.size() - 3)));
  EXPECT_EQ(stream1, (std::vector<std::string>{" 0 0", " 168 0"})) << "offsets with stride 0";
  EXPECT_EQ(rec().Count("DrawIndexedPrimitive"), 2);
  const auto& batch = *manager.GetEntries()[0]->Groups[0]->Batches[0];
  EXPECT_FLOAT_EQ(batch.GetSkippedFraction(), 1.0f / 3.0f);

  // The batches persist: the next frame draws them again without writing anything.
  rec().ClearLog();
  renderer->BeginScene();
  manager.Render();
  renderer->EndScene();
  EXPECT_EQ(rec().Count("DrawIndexedPrimitive"), 2);
  EXPECT_EQ(rec().Count("Lock"), 0);
}

TEST_F(InstancingTest, ClearGivesTheStreamsBackToThePool) {
  const render::BasicEffectPtr effect = MakeEffect();
  auto instances = MakeInstances(effect, 1);
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instances[0]);
  // Remembered so that the renderer can be asked for a stream after Clear: getting the same
  // pointer shows it was reused, not made anew.
  render::InstanceStreamImpl* lent = manager.GetEntries()[0]->Groups[0]->Batches[0]->GetRecords()[0].Stream->Get();
  manager.Clear();
  EXPECT_TRUE(manager.IsEmpty());
  EXPECT_EQ(manager.GetStreamCount(), 0u);
  EXPECT_EQ(renderer->CreateInstanceStream(InstancingManager::StreamSize), lent);
  // Passes the borrowed stream back, so that the manager can be lent it next.
  renderer->GetInstanceStream(lent);
  // Filled again, it takes the same stream and writes from its start.
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instances[0]);
  EXPECT_EQ(manager.GetEntries()[0]->Groups[0]->Batches[0]->GetRecords()[0].Offset, 0);
}

TEST_F(InstancingTest, WhatCannotBeRecordedIsRefused) {
  const render::BasicEffectPtr effect = MakeEffect();
  render_test::TestInstance plain(effect, log, "plain");  // no record
  EXPECT_FALSE(manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, plain));
  auto instances = MakeInstances(effect, 1);
  EXPECT_FALSE(manager.AddInstance(render::RenderMeshPtr(), quad.drawRange, *instances[0]));
  // Neither refusal may leave an empty entry behind.
  EXPECT_TRUE(manager.IsEmpty());
}

TEST_F(InstancingTest, ANewRendererDropsTheOldStreamsWithoutTouchingThem) {
  const render::BasicEffectPtr effect = MakeEffect();
  auto instances = MakeInstances(effect, 2);
  manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instances[0]);
  // The render mesh goes before its renderer does, but the manager stays filled: its records still
  // name a stream of the renderer about to be destroyed.
  quad.DropRenderMesh();
  render::DestroyRenderer();
  Init();
  quad.RecreateRenderMesh();
  manager.Render();  // nothing of the old renderer is reached
  EXPECT_TRUE(manager.IsEmpty());
  EXPECT_TRUE(manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, *instances[1]));
  EXPECT_EQ(manager.GetStreamCount(), 1u);
  manager.Clear();
}

// The null back end lends no instance streams: nothing is written, nothing is kept.
class NullInstancingTest : public render_test::NullRendererTest {};

TEST_F(NullInstancingTest, AddInstanceWritesNothingWithoutAStream) {
  CallLog log;
  const render::BasicEffectPtr effect(new render_test::TestEffect(new render_test::RecordingEffectImpl(log), 0));
  RecordInstance instance(effect, log, 1);
  render::Mesh quad = InstancedQuad();
  InstancingManager manager;
  // Refused before WriteInstanceData is reached, which is why the instance's pointer stays null
  // and no entry is opened.
  EXPECT_FALSE(manager.AddInstance(quad.GetRenderMesh(), quad.drawRange, instance));
  EXPECT_EQ(instance.written, nullptr);
  EXPECT_TRUE(manager.IsEmpty());
  EXPECT_EQ(manager.GetStreamCount(), 0u);
  manager.Render();
}

}  // namespace
