// The tool's entry: sampledata OUTPUT-FOLDER [HAND-WRITTEN-TREE]. Copies the hand-written part of the
// tree (ini files, descriptors, scripts, effect files) into the folder first, so that generators can
// read it back with what they write, then runs every registered generator on the folder.
#include "SampleData.h"

#include <exception>
#include <iostream>
#include <map>

#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace sampledata {

namespace {

std::map<std::string, Generator>& Generators() {
  static std::map<std::string, Generator> generators;
  return generators;
}

}  // namespace

Output::Output(const std::filesystem::path& root) : root_(root) {
  std::filesystem::create_directories(root_);
  poly::CreateRootContext();
}

void Output::Mount(const std::wstring& mount, const std::filesystem::path& folder) const {
  const std::filesystem::path native = root_ / folder;
  std::filesystem::create_directories(native);
  poly::GetRootContext()->Mount(mount, poly::PolyContext_Impl_CRT::Create(native.wstring() + L"/"));
}

bool RegisterGenerator(const char* name, Generator generator) {
  Generators()[name] = generator;
  return true;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace sampledata

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: sampledata OUTPUT-FOLDER [HAND-WRITTEN-TREE]\n";
    return 2;
  }
  try {
    const sampledata::Output output(std::filesystem::absolute(argv[1]));
    if (argc == 3) {
      std::filesystem::copy(argv[2], output.Root(),
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    for (const auto& [name, generator] : sampledata::Generators()) {
      generator(output);
      std::cout << "sampledata: " << name << " written to " << output.Root().string() << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "sampledata: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
