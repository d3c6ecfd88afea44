// Round trips of about 1 MB binary archives through a file of the virtual file system.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"

namespace {

struct Item {
  int id = 0;
  float weight = 0;
  std::wstring name;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    // The names matter to XML archives; a binary archive stores the bare values, so the order of
    // these three calls is the layout of a record and serves both saving and loading.
    archive& boost::serialization::make_nvp("Id", id);
    archive& boost::serialization::make_nvp("Weight", weight);
    archive& boost::serialization::make_nvp("Name", name);
  }
};

struct Data {
  std::vector<float> samples;
  std::vector<Item> items;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    archive& boost::serialization::make_nvp("Samples", samples);
    archive& boost::serialization::make_nvp("Items", items);
  }
};

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "archive-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, which is why the string must be writable. A
    // failure is kept as an empty path_, and Good reports it.
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    context_ = boost::intrusive_ptr<poly::PolyContext::Impl>(
        poly::PolyContext_Impl_CRT::Create(common::NarrowToWide((path_ + "/").c_str())));
  }
  ~Folder() {
    std::error_code ignored;
    // The overload with an error code does not raise file system errors, which must not leave a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const poly::PolyContext& Context() const { return context_; }
  bool Good() const { return !path_.empty(); }

 private:
  std::string path_;
  poly::PolyContext context_;
};

void RoundTrip(benchmark::State& state, const Data& data) {
  Folder folder;
  // Checked before the first use of the context: with an empty path_ it would be rooted at "/".
  if (!folder.Good()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    common::SaveArchive<common::BinaryOArchiveFile>(data, "Data", L"data.bin", folder.Context());
    // A fresh object per iteration, so the time includes allocating the loaded vectors and freeing
    // them again.
    Data loaded;
    common::LoadArchive<common::BinaryIArchiveFile>(loaded, "Data", L"data.bin", folder.Context());
    benchmark::DoNotOptimize(loaded.items.data());
  }
  // Opened after the timed loop, just to learn the size. The stream is declared after folder and
  // so closes before the folder is removed.
  poly::PolyStream file = folder.Context().OpenStream(poly::PolyPath(L"data.bin"));
  const int size = file.Size();
  state.counters["file_bytes"] = size;
  // Each iteration writes and reads the file once.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * size);
}

// One block of numbers: the archive's bulk path.
void BM_BinaryRoundTrip_1MB_Floats(benchmark::State& state) {
  Data data;
  // 262,144 floats of 4 bytes are exactly 1 MiB of payload.
  data.samples.resize(256 * 1024);
  for (std::size_t i = 0; i < data.samples.size(); ++i) data.samples[i] = static_cast<float>(i) * 0.5f;
  RoundTrip(state, data);
}
// Rates are taken from wall-clock time, so that waiting for the disk counts as well as processor
// time.
BENCHMARK(BM_BinaryRoundTrip_1MB_Floats)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many small records with text: the per-item path.
void BM_BinaryRoundTrip_1MB_Records(benchmark::State& state) {
  Data data;
  // With a 4-byte wchar_t, "item 12345" takes 40 bytes, plus 8 for its length, 4 for the id and 4
  // for the weight: 56 bytes, times 19,456 records, or about 1.09 MB.
  data.items.resize(19 * 1024);
  for (std::size_t i = 0; i < data.items.size(); ++i) {
    data.items[i] = Item{static_cast<int>(i), static_cast<float>(i) / 3.0f, L"item " + std::to_wstring(i)};
  }
  RoundTrip(state, data);
}
BENCHMARK(BM_BinaryRoundTrip_1MB_Records)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
