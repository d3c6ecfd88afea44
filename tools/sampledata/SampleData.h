#pragma once
// The sample-data tool writes the game's sample data tree (models and maps now; GUI resources and the
// rest as they come) with the engine's own writers, then reads every file back with the engine's own
// readers. Each kind of data is one generator in a source file of its own, registered with
// SAMPLEDATA_GENERATOR; generators run in name order, each on the same output tree.
//
// A generator raises on any failure (an exception of the engine, or SampleDataError for a file that
// reads back wrong); the tool then reports it and exits with a non-zero code.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sampledata {

class SampleDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The output tree, seen through the virtual file system as the game sees its data.
class Output {
 public:
  explicit Output(const std::filesystem::path& root);

  // Makes the folder below the root and mounts it as the file system's `mount` ("Models/"), as the
  // game mounts "Media/Models/".
  void Mount(const std::wstring& mount, const std::filesystem::path& folder) const;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

using Generator = void (*)(const Output& output);

// Registers a generator under a name; returns true, for the static initialiser of the macro.
bool RegisterGenerator(const char* name, Generator generator);

#define SAMPLEDATA_GENERATOR(name, function) \
  static const bool sampledataRegistered_##function = ::sampledata::RegisterGenerator(name, &function)

}  // namespace sampledata
