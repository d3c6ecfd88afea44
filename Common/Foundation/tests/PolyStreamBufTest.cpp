#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyStreamBuf.h"
#include "FileSystemTestSupport.h"

namespace {

using poly::PolyStreamDefs;
using testing_support::TempFolder;

// Reads, writes and seeks in random order through a small buffer on a file open for reading and
// writing, and the same on a standard file buffer: both must see the same bytes at the same places.
TEST(PolyStreamBuf, MixedReadsWritesAndSeeksMatchAStandardFile) {
  TempFolder folder;
  const std::string initial(300, '.');
  folder.Write("ours.bin", initial);
  folder.Write("theirs.bin", initial);
  auto context = poly::PolyContext_Impl_CRT::Create(folder.Root());
  poly::PolyStream stream(context->OpenStream(poly::PolyPath(L"ours.bin"), PolyStreamDefs::ReadWrite));
  std::filebuf theirs;
  ASSERT_NE(theirs.open(folder / "theirs.bin", std::ios::in | std::ios::out | std::ios::binary), nullptr);
  {
    poly::PolyStreamBuf ours(stream, 16);
    std::mt19937 random(7);
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(step);
      // Lengths from a byte to several buffers, so that some go straight to the file.
      const std::size_t length = 1 + random() % 40;
      switch (random() % 3) {
        case 0: {
          std::string data(length, '\0');
          for (char& c : data) c = static_cast<char>('a' + random() % 26);
          ASSERT_EQ(ours.sputn(data.data(), data.size()), theirs.sputn(data.data(), data.size()));
          break;
        }
        case 1: {
          std::string a(length, '\0'), b(length, '\0');
          const auto gotA = ours.sgetn(a.data(), length);
          const auto gotB = theirs.sgetn(b.data(), length);
          ASSERT_EQ(gotA, gotB);
          ASSERT_EQ(a, b);
          break;
        }
        default: {
          const auto position = static_cast<std::streamoff>(random() % 320);
          ASSERT_EQ(ours.pubseekpos(position), theirs.pubseekpos(position));
          ASSERT_EQ(ours.pubseekoff(0, std::ios::cur), theirs.pubseekoff(0, std::ios::cur));
        }
      }
    }
    EXPECT_EQ(ours.pubsync(), 0);
    EXPECT_TRUE(ours.Good());
  }
  stream = poly::PolyStream();
  theirs.close();
  EXPECT_EQ(folder.Read("ours.bin"), folder.Read("theirs.bin"));
}

// Takes a few bytes, then no more: a full disk.
class FillingStream : public poly::PolyStream::Impl {
 public:
  int Read(void*, int) override { return 0; }
  int Write(const void*, int count) override {
    const int taken = count < room ? count : room;
    room -= taken;
    return taken;
  }
  int Seek(int, int) override { return 0; }
  int Tell() override { return 0; }
  int Size() override { return 0; }
  std::FILE* GetFile() override { return nullptr; }
  int room = 10;
};

TEST(PolyStreamBuf, ShortWritesAreReported) {
  for (const std::size_t length : {std::size_t(20), std::size_t(5000)}) {
    poly::PolyStreamBuf buffer(poly::PolyStream(new FillingStream), 64);
    const std::string data(length, 'x');
    buffer.sputn(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(buffer.pubsync(), -1);
    EXPECT_FALSE(buffer.Good());
  }
}

}  // namespace
