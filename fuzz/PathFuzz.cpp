// File-system paths from data and scripts: through a confined handle, whatever the path, nothing
// outside the mounted folder is ever opened or listed; through plain handles, no path crashes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace {

// A scratch folder tree reached through two handles: the fuzz entry sends each path through both,
// and CheckInside judges the streams that the confined one opened. The constructor builds the tree
// on disk before mounting it, and the destructor deletes it.
struct Tree {
  std::filesystem::path root;
  std::string insideReal;
  poly::PolyContext table;
  poly::PolyContext confined;

  Tree() {
    // The process id keeps fuzzers running side by side out of each other's trees.
    root = std::filesystem::temp_directory_path() / ("fuzz_paths_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "inside/sub");
    Write(root / "inside/a.txt");
    Write(root / "inside/Sub/B.TXT");
    Write(root / "inside/sub/b.txt");
    Write(root / "secret.txt");
    // Two links lead out of the mounted folder, one to a directory and one to a file; the third
    // points at its own directory, so sub/loop/loop/b.txt still names a file inside.
    std::filesystem::create_directory_symlink(root, root / "inside/out");
    std::filesystem::create_symlink(root / "secret.txt", root / "inside/secret-link.txt");
    std::filesystem::create_directory_symlink(".", root / "inside/sub/loop");
    // Canonical because /proc reports resolved paths. The closing slash stops a sibling such as
    // "inside2" from matching as a prefix.
    insideReal = std::filesystem::canonical(root / "inside").string() + "/";
    auto mounts = poly::PolyContext_Impl_VFS::Create();
    mounts->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(common::NarrowToWide((root / "inside").c_str())));
    mounts->Mount(L"FS/", poly::PolyContext_Impl_CRT::Create(L""));
    table = poly::PolyContext(mounts);
    confined = table.Confined();
  }
  ~Tree() { std::filesystem::remove_all(root); }

  static void Write(const std::filesystem::path& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
  }

  // A stream a confined handle opened must lie inside the mounted folder.
  void CheckInside(poly::PolyStream& stream) const {
    // A stream without a FILE has no descriptor to look up, so it passes unchecked.
    std::FILE* file = stream.GetFile();
    if (file == nullptr) return;
    const std::string fd = "/proc/self/fd/" + std::to_string(::fileno(file));
    char target[4096] = {};
    const ssize_t length = ::readlink(fd.c_str(), target, sizeof target - 1);
    if (length <= 0) return;
    // rfind from position 0 tests the prefix only: root/secret.txt fails it and aborts.
    if (std::string(target, static_cast<std::size_t>(length)).rfind(insideReal, 0) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for all later ones.
  static Tree tree;
  std::wstring text;
  try {
    text = common::MultiByteTextToWString(reinterpret_cast<const char*>(data), size);
  } catch (const std::exception&) {
    return 0;
  }
  const poly::PolyPath path(text);
  for (const poly::PolyContext* context : {&tree.confined, &tree.table}) {
    const bool confined = context == &tree.confined;
    try {
      (*context)->IsFile(path);
      (*context)->IsDirectory(path);
      (*context)->IsInside(path, poly::Confinement());
    } catch (const common::exception&) {
    }
    // Each step has its own try, so a refusal in one still lets the next run.
    try {
      poly::PolyStream stream = context->OpenStream(path);
      if (confined) tree.CheckInside(stream);
    } catch (const common::exception&) {
    }
    try {
      const poly::PolyContext sub = context->GetSubContext(path);
      if (confined) {
        int entries = 0;
        for (const auto& entry : sub) {
          // Every file listed opens inside.
          if (!entry.isDirectory) {
            try {
              poly::PolyStream stream = sub.OpenStream(poly::PolyPath().Append(entry.name));
              tree.CheckInside(stream);
            } catch (const common::exception&) {
            }
          }
          // Directories count too; the loop stops after handling the 17th entry, which bounds the
          // work per input.
          if (++entries > 16) break;
        }
      }
    } catch (const common::exception&) {
    }
  }
  return 0;
}
