/*
 * Checks which environment settings SoundListening accepts: a Variable sets one for a scope,
 * Refusal reads it into a fresh SoundListening and returns the failure's text, and the tests
 * search that text for the variable's name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Game/Runs/SoundListening.h"

namespace {

// Sets the variable for the life of the object.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  // Removes the variable instead of restoring an earlier value.
  ~Variable() { ::unsetenv(name_); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object.
  const char* name_;
};

// What ReadEnvironment refuses, or an empty text.
std::string Refusal() {
  SoundListening listening;
  try {
    listening.ReadEnvironment();
  } catch (const common::failure& error) {
    return common::WideToNarrow(error.message());
  }
  return std::string();
}

TEST(SoundListeningTest, WithoutItsVariableTheRunIsNoListeningRun) {
  SoundListening listening;
  listening.ReadEnvironment();
  EXPECT_FALSE(listening.IsActive());
}

TEST(SoundListeningTest, APauseOtherThanTickColonFramesIsRefusedNamingTheVariable) {
  // Both numbers must be whole and in range: 200:0 has no frames, and 99999999999 exceeds 32 bits.
  for (const char* value : {"200", "200:", ":5", "-1:5", "x:3", "200:0", "200:5x", "200 :5", "200:-5", "1:99999999999"}) {
    const Variable pause(SoundListening::PauseVariable, value);
    const std::string refusal = Refusal();
    EXPECT_NE(refusal.find("TACTICS_SOUND_PAUSE"), std::string::npos) << value << ": " << refusal;
  }
  // The lowest accepted pair: tick 0 passes, though -1 and zero frames were refused above.
  const Variable pause(SoundListening::PauseVariable, "0:1");
  EXPECT_EQ(Refusal(), "");
}

TEST(SoundListeningTest, AMixThatCannotBeWrittenIsRefusedNamingTheVariable) {
  const Variable out(SoundListening::OutputVariable, "/nonexistent-folder/mix.wav");
  const std::string refusal = Refusal();
  EXPECT_NE(refusal.find("TACTICS_SOUND_OUT"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("/nonexistent-folder/mix.wav"), std::string::npos) << refusal;
}

}  // namespace
