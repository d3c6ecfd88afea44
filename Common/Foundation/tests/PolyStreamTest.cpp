/*
 * Checks reading and writing through stream handles, loading whole files into buffers, and the
 * errors raised on the way. Streams in memory stand in for files where a test has to see or
 * distort single reads. Tests on real files go through the global root, which the Files fixture
 * points at a temporary folder, so default-constructed contexts find them under Data/.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "FileSystemTestSupport.h"

namespace {

using poly::PolyContext;
using poly::PolyStreamDefs;
using testing_support::TempFolder;

// A stream over bytes in memory that records the size of every read asked of it.
class MemoryStream : public poly::PolyStream::Impl {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int Read(void* buffer, int count) override {
    reads.push_back(count);
    const int available = static_cast<int>(bytes_.size()) - position_;
    // Cut to what is left, so a read at the end copies nothing and returns 0.
    const int n = count < available ? count : available;
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    returned.push_back(n);
    return n;
  }
  int Write(const void*, int) override { return 0; }
  int Seek(int offset, int) override {
    position_ = offset;
    return 0;
  }
  int Tell() override { return position_; }
  int Size() override { return static_cast<int>(bytes_.size()); }
  std::FILE* GetFile() override { return nullptr; }

  std::vector<int> reads;
  std::vector<int> returned;

 private:
  std::string bytes_;
  int position_ = 0;
};

TEST(ReadText, ReadsBlocksUntilAShortOne) {
  struct Case {
    std::size_t size;
    std::vector<int> returned;
  };
  // Blocks are 1024 bytes and a shorter one ends the text: 1500 gives 1024 and 476, while 2048
  // fills two blocks and needs a third read of 0 to find the end.
  const Case cases[] = {{0, {0}}, {10, {10}}, {1024, {1024, 0}}, {1500, {1024, 476}}, {2048, {1024, 1024, 0}}};
  for (const auto& c : cases) {
    std::string bytes(c.size, 'x');
    if (c.size > 0) bytes[c.size - 1] = 'y';
    boost::intrusive_ptr<MemoryStream> memory(new MemoryStream(bytes));
    poly::PolyStream stream(memory);
    const std::wstring text = stream.ReadText();
    EXPECT_EQ(text, std::wstring(bytes.begin(), bytes.end())) << c.size;
    // Checked before the next ReadText, which adds to the same log.
    EXPECT_EQ(memory->returned, c.returned) << c.size;
    EXPECT_EQ(stream.ReadText(65001), std::wstring()) << "at the end " << c.size;
  }
}

TEST(ReadText, ConvertsUtf8AndKeepsMarksAndLineEnds) {
  poly::PolyStream stream(new MemoryStream("\xef\xbb\xbfH\xc3\xa4us\r\nx"));
  EXPECT_EQ(stream.ReadText(poly::TextEncoding{3, 65001}), L"\ufeffH\u00e4us\r\nx");
  // The bytes ff and fe cannot occur in UTF-8, so the conversion raises instead of returning the
  // good start.
  poly::PolyStream bad(new MemoryStream("ok \xff\xfe"));
  EXPECT_THROW(bad.ReadText(), std::bad_cast);
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = poly::CreateRootContext();
    root->Mount(L"Data/", poly::PolyContext_Impl_CRT::Create(temp_.Root()));
  }
  // Runs before temp_ is destroyed, so the root lets go of the folder first and later tests do not
  // see Data/.
  void TearDown() override { poly::CreateRootContext(); }
  TempFolder temp_;
};

TEST_F(Files, LoadFileEndsWithAZeroByte) {
  temp_.Write("empty.txt");
  temp_.Write("ten.txt", "0123456789");
  const PolyContext root;
  const poly::PolyBuf empty = root.LoadFile(L"Data/empty.txt");
  EXPECT_EQ(empty.Size(), 0);
  // Size() leaves out the closing zero, which is there even for an empty file.
  EXPECT_EQ(empty.Data()[0], '\0');
  const poly::PolyBuf ten = root.LoadFile(L"Data/ten.txt");
  EXPECT_EQ(ten.Size(), 10);
  EXPECT_EQ(std::string(ten.Data()), "0123456789");
  EXPECT_EQ(ten.Data()[10], '\0');
}

TEST_F(Files, LoadFileFailuresNameThePath) {
  const PolyContext root;
  try {
    root.LoadFile(L"Data/missing.txt");
    FAIL();
  } catch (const common::file_open_error& e) {
    // The error comes from the mounted context and names the native file; with no mount, as below,
    // the path is reported as it was asked for.
    EXPECT_EQ(e.path(), temp_.Root() + L"missing.txt");
  }
  try {
    root.LoadFile(L"Nowhere/missing.txt");
    FAIL();
  } catch (const common::path_not_found_error& e) {
    EXPECT_EQ(e.path(), L"Nowhere/missing.txt");
  }
}

// A stream whose reads come up short, as on a failing disk.
class ShortStream : public MemoryStream {
 public:
  ShortStream() : MemoryStream("abcdef") {}
  // A request for 6 bytes gives 3 and a request for 1 gives 0, so asking again for the rest never
  // completes the file.
  int Read(void* buffer, int count) override { return MemoryStream::Read(buffer, count / 2); }
};

TEST_F(Files, ShortReadRaisesReadWriteError) {
  // A context whose streams read short.
  class Context : public testing_support::NullContext {
   public:
    boost::intrusive_ptr<poly::PolyStream::Impl> OpenStream(const poly::PolyPath&, int) override {
      return new ShortStream();
    }
  };
  const PolyContext context(new Context());
  try {
    context.LoadFile(L"a\\b.bin");
    FAIL();
  } catch (const common::read_write_error& e) {
    EXPECT_EQ(e.path(), L"a/b.bin");
  }
}

TEST_F(Files, SeekTellSizeAndFlushedWrites) {
  temp_.Write("f.bin", "0123456789");
  const PolyContext root;
  poly::PolyStream stream = root.OpenStream(L"Data/f.bin");
  EXPECT_EQ(stream.Size(), 10);
  EXPECT_EQ(stream.Tell(), 0);
  // Seek returns 0 for success, not the new position; that has to be asked of Tell().
  EXPECT_EQ(stream.Seek(0, PolyStreamDefs::End), 0);
  EXPECT_EQ(stream.Tell(), 10);
  // 10 - 4 puts the position at 6, so the read of 8 gets only the last four bytes.
  EXPECT_EQ(stream.Seek(-4, PolyStreamDefs::Current), 0);
  char bytes[8] = {};
  EXPECT_EQ(stream.Read(bytes, 8), 4);
  EXPECT_STREQ(bytes, "6789");
  EXPECT_EQ(stream.Seek(0, 7), -1);
  EXPECT_NE(stream.GetFile(), nullptr);

  poly::PolyStream out = root.OpenStream(L"Data/out.bin", PolyStreamDefs::Write);
  EXPECT_EQ(out.Write("abc", 3), 3);
  // The three bytes still wait in the stdio buffer and Size() does not count them, so it is 0
  // until the flush.
  EXPECT_EQ(out.Size(), 0);
  std::fflush(out.GetFile());
  EXPECT_EQ(out.Size(), 3);
  EXPECT_EQ(out.Read(bytes, 1), 0);
}

TEST_F(Files, CopiesShareTheStreamUntilTheLastGoes) {
  temp_.Write("f.bin", "abc");
  poly::PolyStream copy;
  {
    poly::PolyStream stream = PolyContext().OpenStream(L"Data/f.bin");
    copy = stream;
    char c = 0;
    // Takes the "a" and moves the shared position, so copy goes on with "bc" after this handle is
    // gone.
    stream.Read(&c, 1);
  }
  char rest[3] = {};
  EXPECT_EQ(copy.Read(rest, 2), 2);
  EXPECT_STREQ(rest, "bc");
}

TEST(PolyBuf, HeapBufferLengths) {
  auto buffer = poly::PolyBuf_Impl_HeapMem::Create(3);
  EXPECT_EQ(buffer->Size(), 3);
  // One byte beyond the length is kept for the closing zero, so index 3 is valid in a buffer of
  // size 3.
  EXPECT_EQ(buffer->Data()[3], '\0');
  EXPECT_THROW(poly::PolyBuf_Impl_HeapMem::Create(-1), common::failure);
}

}  // namespace
