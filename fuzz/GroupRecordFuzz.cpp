// Script group records of saved games, read through both readers. The record alone: a restored
// group's script runs only once the registry re-attaches it, as the game's own data meant.
#include <cstdint>

#include "Foundation/common/Serialization.h"
#include "GameComponents/GroupManager/Group.h"
#include "RecordReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadWithBoth<scripts::GroupPtr>(fuzz::Bytes(data, size), "Group", [](const scripts::GroupPtr& group) {
    // A loaded group is whole: its name and data can be used, and it can be written again.
    if (!group) return;
    group->PreSave();
    std::stringbuf bytes;
    common::BinaryOArchiveFile file(bytes, L"again");
    common::SaveItem(file, "Group", group);
    file.Close();
  });
  return 0;
}
