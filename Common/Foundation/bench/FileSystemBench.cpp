// Opening and reading many small files through the virtual file system: a root table, a nested table
// and a native folder (the two-level mount "Game/Data/...").
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace {

// Also the number of items per iteration that the benchmarks report, so paths, otherCase and
// nativeNames must each hold this many entries.
constexpr int FileCount = 1000;

// 1,000 files of 100 to 400 bytes in ten folders, mounted as Game/Data below a fresh root.
class Tree {
 public:
  // The tree is built on the first call, which each benchmark makes before its timed loop. All of
  // them share it, and its destructor removes the files when the program ends.
  static Tree& Instance() {
    static Tree tree;
    return tree;
  }

  std::vector<poly::PolyPath> paths;       // exact names
  std::vector<poly::PolyPath> otherCase;   // the same names in upper case
  std::vector<std::string> nativeNames;
  poly::PolyContext root;

  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  Tree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "polyfs-bench-XXXXXX").string();
    // Without the folder there is nothing to measure, and a constructor has no benchmark state to
    // report to, so the program stops.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    for (int i = 0; i < FileCount; ++i) {
      // The last digit picks the folder: file 537 goes to set7, and each folder gets 100 files.
      const std::string folder = "set" + std::to_string(i % 10);
      const std::string name = "file" + std::to_string(i) + ".txt";
      std::filesystem::create_directories(folder_ / folder);
      // Sizes run from 100 to at most 399 bytes, for example 137 for file 1 and 133 for file 9
      // (333 % 300 = 33). The temporary stream closes at the end of the statement, so the file is
      // complete before anything reads it.
      std::ofstream(folder_ / folder / name, std::ios::binary) << std::string(100 + (i * 37) % 300, 'x');
      nativeNames.push_back((folder_ / folder / name).string());
      const std::wstring wide = common::NarrowToWide((folder + "/" + name).c_str());
      paths.emplace_back(L"Game/Data/" + wide);
      std::wstring upper = wide;
      // Only the part below the mounts changes case: file 7 becomes Game/Data/SET7/FILE7.TXT.
      for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
      otherCase.emplace_back(L"Game/Data/" + upper);
    }
    auto table = poly::CreateRootContext();
    auto game = poly::PolyContext_Impl_VFS::Create();
    // The inner table maps Data/ to the native folder and the root table below maps Game/ to the
    // inner table, so a path passes two tables before it reaches the disk.
    game->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(common::NarrowToWide(folder_.string().c_str()) + L"/"));
    table->Mount(L"Game/", game);
    root = poly::PolyContext();
  }

  std::filesystem::path folder_;
};

void LoadFiles(benchmark::State& state, const poly::PolyContext& context, const std::vector<poly::PolyPath>& paths) {
  // Summed over all iterations, as SetBytesProcessed expects the total of the run and not the
  // bytes of one pass.
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& path : paths) {
      const poly::PolyBuf buffer = context.LoadFile(path);
      bytes += buffer.Size();
      benchmark::DoNotOptimize(buffer.Data());
    }
  }
  state.SetItemsProcessed(state.iterations() * FileCount);
  state.SetBytesProcessed(bytes);
}

void LoadFile(benchmark::State& state) {
  auto& tree = Tree::Instance();
  LoadFiles(state, tree.root, tree.paths);
}
BENCHMARK(LoadFile)->Unit(benchmark::kMillisecond);

void OpenStreamAndRead(benchmark::State& state) {
  auto& tree = Tree::Instance();
  // Larger than the largest file (399 bytes), so a single read is enough for each.
  char block[512];
  for (auto _ : state) {
    for (const auto& path : tree.paths) {
      // The stream lives for one turn of the loop, so closing it is part of the measured time.
      poly::PolyStream stream = tree.root.OpenStream(path);
      benchmark::DoNotOptimize(stream.Read(block, sizeof block));
    }
  }
  state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(OpenStreamAndRead)->Unit(benchmark::kMillisecond);

void LoadFileConfined(benchmark::State& state) {
  auto& tree = Tree::Instance();
  // The confined context is made once, before the timed loop, and lives until LoadFiles returns.
  // The difference to LoadFile is therefore what confinement costs per lookup.
  LoadFiles(state, tree.root.Confined(), tree.paths);
}
BENCHMARK(LoadFileConfined)->Unit(benchmark::kMillisecond);

void LoadFileOtherCase(benchmark::State& state) {
  auto& tree = Tree::Instance();
  // Same files and same loop as LoadFile, so the difference is the cost of finding names whose
  // case does not match.
  LoadFiles(state, tree.root, tree.otherCase);
}
BENCHMARK(LoadFileOtherCase)->Unit(benchmark::kMillisecond);

// The floor: the same files through the system calls alone.
void PosixOpenRead(benchmark::State& state) {
  auto& tree = Tree::Instance();
  // The same block size as in OpenStreamAndRead, which makes that benchmark the one to compare
  // with.
  char block[512];
  for (auto _ : state) {
    for (const auto& name : tree.nativeNames) {
      const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      benchmark::DoNotOptimize(::read(descriptor, block, sizeof block));
      ::close(descriptor);
    }
  }
  state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(PosixOpenRead)->Unit(benchmark::kMillisecond);

// Listing the ten folders of 100 files each through the coroutine iterator.
void ListFolders(benchmark::State& state) {
  auto& tree = Tree::Instance();
  std::vector<poly::PolyContext> folders;
  // The folder contexts are resolved before timing starts; the loop measures the listing alone.
  for (int i = 0; i < 10; ++i) folders.push_back(tree.root.GetSubContext(L"Game/Data/set" + std::to_wstring(i)));
  for (auto _ : state) {
    int entries = 0;
    for (const auto& folder : folders) {
      // Ten folders of 100 files give 1,000 entries per iteration, which is the FileCount reported
      // below.
      for (auto i = folder.begin(); i != folder.end(); ++i) ++entries;
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(ListFolders)->Unit(benchmark::kMillisecond);

}  // namespace

// The other benchmark sources register their benchmarks but define no main, so a program linked
// from several of them must take this one, and only once.
BENCHMARK_MAIN();
