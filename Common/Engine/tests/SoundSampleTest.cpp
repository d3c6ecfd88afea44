/*
 * Tests for plain, 3D and multi-part samples, checked mostly by reading the OpenAL source back
 * instead of relying on the sample's own getters. A test writes wave files, opens them as streams
 * and builds a sample from those. Playback moves forward only while the test mixes, so waits are
 * measured in mixed sound and not in real time. The multi-part tests share a fixture that leaves a
 * short start part playing with a loop part queued behind it.
 */
#include <AL/al.h>

#include "Engine/sound/Sample.h"
#include "Engine/sound/SoundStream.h"
#include "SoundTestSupport.h"

namespace {

using sound_test::Wave;

class SoundSamples : public sound_test::SoundFixture {
 protected:
  static float SourceFloat(unsigned source, ALenum what) {
    // OpenAL leaves the variable alone when a query fails, so -1 comes back, a value no test here
    // expects.
    ALfloat value = -1.0f;
    alGetSourcef(source, what, &value);
    return value;
  }
  static int SourceInt(unsigned source, ALenum what) {
    ALint value = -1;
    alGetSourcei(source, what, &value);
    return value;
  }
  // Plays on (the loopback device mixes) until the condition holds, at most ten seconds of sound.
  template <class Condition>
  bool WaitFor(Condition condition) {
    // The condition is tested before any mixing and once more after the last step, so one that
    // already holds uses up no sound.
    return MixUntil(condition);
  }
};

TEST_F(SoundSamples, GainIsVolumeTimesChannelGain) {
  WriteSound("click.wav", Wave(1, 8000, 8, 800));
  auto stream = sound::OpenSoundStream(L"click.wav", false);
  sound::SamplePtr sample(new sound::Sample(*stream, false));
  EXPECT_EQ(stream->Position(), 0);  // rewound after loading
  EXPECT_EQ(sample->GetBuffer().Frames, 800);
  sample->Volume = 0.8f;
  sample->SetGain(0.5f);
  EXPECT_NEAR(SourceFloat(sample->GetSource(), AL_GAIN), 0.4f, 1e-6f);
  // Volume is a plain field: writing it leaves the source at 0.8 * 0.5 = 0.4 until the next
  // SetGain, which gives 0.25 * 0.5 = 0.125.
  sample->Volume = 0.25f;
  EXPECT_NEAR(SourceFloat(sample->GetSource(), AL_GAIN), 0.4f, 1e-6f);
  sample->SetGain(0.5f);
  EXPECT_NEAR(SourceFloat(sample->GetSource(), AL_GAIN), 0.125f, 1e-6f);
}

TEST_F(SoundSamples, LoopingFollowsTheFlagAndAnEmptyStreamIsSilent) {
  // 80 bytes of 8-bit mono at 8000 Hz last 10 ms.
  WriteSound("hum.wav", Wave(1, 8000, 8, 80));
  auto stream = sound::OpenSoundStream(L"hum.wav", false);
  sound::SamplePtr looping(new sound::Sample(*stream, true));
  EXPECT_EQ(SourceInt(looping->GetSource(), AL_LOOPING), AL_TRUE);
  looping->Play();
  EXPECT_TRUE(looping->IsPlaying());
  looping->SetLooping(false);
  EXPECT_EQ(SourceInt(looping->GetSource(), AL_LOOPING), AL_FALSE);
  EXPECT_TRUE(WaitFor([&] { return !looping->IsPlaying(); }));  // finishes its pass

  WriteSound("empty.wav", Wave(1, 8000, 8, 0));
  auto empty = sound::OpenSoundStream(L"empty.wav", false);
  sound::SamplePtr silent(new sound::Sample(*empty, false));
  // Without data there is no buffer to attach, and 0 is OpenAL's name for none. Play must still be
  // callable, both with a source and after Release.
  EXPECT_EQ(silent->GetBuffer().Buffer, 0u);
  silent->Play();
  silent->Release();
  silent->Play();  // no source: skipped
  EXPECT_FALSE(silent->IsPlaying());
}

TEST_F(SoundSamples, ReleaseKeepsTheSettingsForALaterInit) {
  WriteSound("engine.wav", Wave(1, 8000, 8, 8000));
  auto stream = sound::OpenSoundStream(L"engine.wav", false);
  sound::Sample3DPtr sample(new sound::Sample3D());
  sample->Create3D({stream.get()});
  sample->SetPosition(math::vec3(1.0f, 2.0f, 3.0f));
  sample->SetDistances(50.0f, 100.0f);
  sample->SetPitch(1.1f);
  // Release gives up the source but not the settings. The distances and pitch set before it, and
  // the position set after it, must all reach the source that Init3D makes.
  sample->Release();
  EXPECT_FALSE(sample->HasSource());
  sample->SetPosition(math::vec3(4.0f, 5.0f, 6.0f));  // stored only
  sample->Init3D({stream.get()});
  ALfloat position[3] = {};
  alGetSourcefv(sample->GetSource(), AL_POSITION, position);
  EXPECT_EQ(position[0], 4.0f);
  EXPECT_EQ(position[2], 6.0f);
  EXPECT_EQ(SourceFloat(sample->GetSource(), AL_MAX_DISTANCE), 100.0f);
  EXPECT_NEAR(SourceFloat(sample->GetSource(), AL_PITCH), 1.1f, 1e-6f);
  EXPECT_EQ(SourceInt(sample->GetSource(), AL_SOURCE_RELATIVE), AL_FALSE);
}

// Part 0 is playing and part 1 is queued when a test body begins. At 8000 bytes a second the start
// and end last 20 ms and the loop one second.
class MultiPartSound : public SoundSamples {
 protected:
  void SetUp() override {
    // Start and end are short; the loop is long enough to still be looping when it is ended.
    WriteSound("start.wav", Wave(1, 8000, 8, 160));
    WriteSound("loop.wav", Wave(1, 8000, 8, 8000));
    WriteSound("end.wav", Wave(1, 8000, 8, 160));
    for (const wchar_t* name : {L"start.wav", L"loop.wav", L"end.wav"}) {
      streams_.push_back(sound::OpenSoundStream(name, false));
      // streams_ owns the streams. Growing it moves the unique_ptrs and not the streams, so these
      // raw pointers stay valid.
      raw_.push_back(streams_.back().get());
    }
    sample_ = new sound::MultiSample3D();
    sample_->Create3D(raw_);
    sample_->SetLooping(true);
    sample_->QueuePart(1);
    sample_->Play();
  }

  // Plays until the start part is done and the loop part loops on its own.
  void ReachTheLoop() {
    // WaitFor only mixes, so UpdateQueue has to be called here: it takes the finished start part
    // off the queue and then turns looping on.
    ASSERT_TRUE(WaitFor([&] {
      sample_->UpdateQueue();
      return sample_->GetPlayedCount() == 1;
    }));
    EXPECT_EQ(SourceInt(sample_->GetSource(), AL_LOOPING), AL_TRUE);
    EXPECT_EQ(SourceInt(sample_->GetSource(), AL_BUFFERS_QUEUED), 1);
  }

  std::vector<std::unique_ptr<sound::SoundStream>> streams_;
  std::vector<sound::SoundStream*> raw_;
  // Declared last, so this reference is dropped first, before the streams and before the base
  // fixture resets the audio device.
  boost::intrusive_ptr<sound::MultiSample3D> sample_;
};

TEST_F(MultiPartSound, StartThenLoop) {
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_BUFFERS_QUEUED), 2);
  // OpenAL's looping flag repeats the whole queue. Set while the start part is still queued, it
  // would play the start again on each pass.
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_LOOPING), AL_FALSE);
  ReachTheLoop();
}

TEST_F(MultiPartSound, BreakingTheLoopPlaysTheEndAtOnce) {
  ReachTheLoop();
  sample_->SetLooping(false);
  // -2 puts the end part in place of the looping one, which leaves one buffer queued. The next
  // test passes -1, which appends it and leaves two.
  sample_->QueuePart(-2);
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_BUFFERS_QUEUED), 1);
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_LOOPING), AL_FALSE);
  EXPECT_TRUE(sample_->IsPlaying());
  // The end part is 20 ms: it is over long before the loop part could have finished a pass.
  EXPECT_TRUE(WaitFor([&] { return !sample_->IsPlaying(); }));
}

TEST_F(MultiPartSound, EndingTheLoopLetsItsPassFinishFirst) {
  ReachTheLoop();
  sample_->SetLooping(false);
  sample_->QueuePart(-1);
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_LOOPING), AL_FALSE);
  EXPECT_EQ(sample_->GetCurrentPart(), -1);
  EXPECT_TRUE(WaitFor([&] { return !sample_->IsPlaying(); }));
  // UpdateQueue was not called after the end part was queued, so the loop and end buffers are both
  // still on the stopped source and count as processed.
  EXPECT_EQ(SourceInt(sample_->GetSource(), AL_BUFFERS_PROCESSED), 2);
}

}  // namespace
