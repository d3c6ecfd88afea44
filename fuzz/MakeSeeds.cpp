// Writes the seeds that no fixture file holds: binary archives of the fuzzed records and of every
// descriptor fixture, made by our own writers. Usage: fuzz_make_seeds FOLDER (one sub-folder per target).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"
#include "FuzzRecord.h"
#include "Scripts/LuaValue.h"
#include "Scripts/LuaValueSerialization.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

template <class File, class T>
std::string Save(const char* name, const T& value) {
  std::stringbuf bytes;
  {
    File file(bytes, L"seed");
    common::SaveItem(file, name, value);
    file.Close();
  }
  return bytes.str();
}

struct Holder {
  scripts::LuaValue value;
  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("LuaData", value);
  }
};

scripts::LuaValue SampleValue() {
  scripts::LuaValue::Table inner;
  inner.Numbered = {scripts::LuaValue(1.5), scripts::LuaValue(L"text"), scripts::LuaValue(true)};
  scripts::LuaValue::Table outer;
  outer.Numbered = {scripts::LuaValue(std::move(inner))};
  outer.Keyed.push_back({L"key", scripts::LuaValue(2.0)});
  return scripts::LuaValue(std::move(outer));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path out = argv[1];
  const fuzz::Record record = fuzz::Record::Sample();
  WriteFile(out / "fuzz_binary_archive/record.bin", Save<common::BinaryOArchiveFile>("Record", record));
  WriteFile(out / "fuzz_xml_archive/record.xml", Save<common::XmlOArchiveFile>("Record", record));
  const Holder holder{SampleValue()};
  WriteFile(out / "fuzz_script_values/value.bin", Save<common::BinaryOArchiveFile>("Holder", holder));
  WriteFile(out / "fuzz_script_values/value.xml", Save<common::XmlOArchiveFile>("Holder", holder));
  int index = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DESC_FIXTURES)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringbuf bytes;
    in >> &bytes;
    try {
      const auto desc = descs::ReadDescXml(bytes, entry.path().wstring());
      std::stringbuf binary;
      descs::WriteDescBinary(binary, *desc);
      WriteFile(out / "fuzz_desc_file" / ("binary-" + std::to_string(index++) + ".dsc"), binary.str());
    } catch (const std::exception&) {
    }
  }
  return 0;
}
