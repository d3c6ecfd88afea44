// The sample tree's player profile "Players/Default/settings.gpr", with the default settings. The
// program takes the first profile it finds; without one it would ask for a name on its first start,
// which a headless run or a demo recording cannot answer.
#include "Game/Base/GameProfile.h"
#include "SampleData.h"

namespace sampledata {

namespace {

void WriteDefaultProfile(const Output& output) {
  output.Mount(L"Players/", "Players");
  GameProfile profile;
  profile.Reset(L"Default");
  profile.Save();
  GameProfile read;
  read.Load(L"Default");
  if (read.Name != L"Default" || read.Resolution != profile.Resolution) {
    throw SampleDataError("Players/Default/settings.gpr reads back wrong");
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("profile", WriteDefaultProfile);

}  // namespace sampledata
