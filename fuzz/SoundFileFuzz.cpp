// Sound files as they come from "Sounds/": each input is read as a WAVE file and as an Ogg Vorbis
// file, whole and streamed. A file that does not decode must leave an empty stream and nothing else.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Engine/sound/SoundStream.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Platform/Debug/Sinks.h"

namespace {

std::string SetUpFolder() {
  char pattern[] = "/tmp/fuzz-sound-XXXXXX";
  const char* folder = ::mkdtemp(pattern);
  if (folder == nullptr) std::abort();
  poly::CreateRootContext();
  poly::GetRootContext()->Mount(L"Sounds/", poly::PolyContext_Impl_CRT::Create(common::NarrowToWide(folder) + L"/"));
  platform::SetMessageBoxSink([](const platform::MessageBoxRequest&) { return platform::IDOK; });
  return folder;
}

void ReadAll(sound::SoundStream& stream) {
  char block[4096];
  while (stream.Read(block, sizeof block) > 0) {
  }
  stream.Rewind();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = SetUpFolder();
  try {
    sound::ParseWave(data, size);
  } catch (const common::failure&) {
  }
  for (const char* name : {"input.wav", "input.ogg"}) {
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (const bool streaming : {false, true}) {
      const auto stream = sound::OpenSoundStream(common::NarrowToWide(name), streaming);
      ReadAll(*stream);
    }
  }
  return 0;
}
