#pragma once
#include <cstdio>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace poly {

// Constants of the open-mode word and of Seek.
struct PolyStreamDefs {
  // Access, bits 0-7. Every file is binary.
  enum Access {
    Read = 0,       // an existing file, reading
    ReadWrite = 1,  // an existing file, reading and writing
    Write = 2,      // created or emptied, writing (3 acts as 2)
    // Writing a new file beside the named one, which Commit puts in its place in one step; a stream
    // dropped without Commit leaves the named file as it was. For saves: a failed save loses nothing.
    Replace = 4,
    AccessMask = 0xFF,
  };
  // Sharing granted to other openers, bits 8-11.
  enum Share {
    DenyNone = 0x000,
    DenyRead = 0x100,
    DenyWrite = 0x200,
    DenyReadWrite = 0x300,
    ShareMask = 0xF00,
  };
  enum Origin { Begin = 0, Current = 1, End = 2 };
};

// The two code pages of a text read; ReadText converts with the second.
struct TextEncoding {
  unsigned fileCodePage = 3;
  unsigned codePage = 65001;
};

// An open file. Copies share it; the file closes when the last copy goes.
class PolyStream {
 public:
  class Impl : public common::basic_counted, public PolyStreamDefs {
   public:
    // Each returns what the C runtime returns; nothing raises.
    virtual int Read(void* buffer, int bytes) = 0;
    virtual int Write(const void* data, int bytes) = 0;
    virtual int Seek(int offset, int origin) = 0;  // 0 on success
    virtual int Tell() = 0;
    virtual int Size() = 0;  // the file's length; bytes not yet flushed are not counted
    virtual std::FILE* GetFile() = 0;
    // Replace streams: writes out everything, puts the new file in place of the named one and ends
    // the stream (false, the named file unchanged, when any of it failed). Other streams: true.
    virtual bool Commit() { return true; }
  };

  PolyStream() = default;
  explicit PolyStream(boost::intrusive_ptr<Impl> impl) : impl_(std::move(impl)) {}

  // A handle without a stream reads and writes nothing and reports failure.
  int Read(void* buffer, int bytes) { return impl_ ? impl_->Read(buffer, bytes) : 0; }
  int Write(const void* data, int bytes) { return impl_ ? impl_->Write(data, bytes) : 0; }
  int Seek(int offset, int origin) { return impl_ ? impl_->Seek(offset, origin) : -1; }
  int Tell() { return impl_ ? impl_->Tell() : -1; }
  int Size() { return impl_ ? impl_->Size() : -1; }
  std::FILE* GetFile() { return impl_ ? impl_->GetFile() : nullptr; }
  bool Commit() { return impl_ && impl_->Commit(); }

  // The rest of the stream's bytes as they are. Read errors end them.
  std::string ReadBytes();
  // The rest of the stream as wide text. Read errors end the text; text that does not convert raises
  // std::bad_cast. Byte-order marks and line ends are kept.
  std::wstring ReadText(const TextEncoding& encoding = TextEncoding());
  std::wstring ReadText(unsigned codePage);

  Impl* GetImpl() const { return impl_.get(); }
  Impl* operator->() const { return impl_.get(); }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  boost::intrusive_ptr<Impl> impl_;
};

// A stream on a C runtime FILE that it owns.
class PolyStream_Impl_CRT : public PolyStream::Impl {
 public:
  // Takes ownership of the file (not null).
  static boost::intrusive_ptr<PolyStream_Impl_CRT> Create(std::FILE* file);
  ~PolyStream_Impl_CRT() override;

  int Read(void* buffer, int bytes) override;
  int Write(const void* data, int bytes) override;
  int Seek(int offset, int origin) override;
  int Tell() override;
  int Size() override;
  std::FILE* GetFile() override { return file_; }

 protected:
  explicit PolyStream_Impl_CRT(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

}  // namespace poly
