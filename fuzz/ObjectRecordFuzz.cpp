// The object container of saved games and game folders, read through both readers: every object by its
// export key with its records. Without descriptors every object's set-up fails, which the container
// counts; the records themselves are what is read here.
#include <cstdint>

#include "Foundation/common/Serialization.h"
#include "GameComponents/ObjectManager/ObjectContainer.h"
#include "RecordReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadWithBoth<managers::ObjectContainer>(fuzz::Bytes(data, size), "Objects",
                                                [](const managers::ObjectContainer& container) {
                                                  for (const objects::GameObjectPtr& object : container.Objects) {
                                                    object->ReleaseLinks();
                                                  }
                                                });
  return 0;
}
