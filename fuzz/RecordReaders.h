#pragma once
// Reading one record of the game's data files from fuzzed bytes through both checked readers (binary
// and XML). A clean load passes, and so does a refusal with the errors the readers document
// (common::archive_error, common::failure and its kinds such as render::TextureError); any other
// exception is a finding: it is printed and the run stops, so libFuzzer keeps the input. Tests that
// replay inputs define FUZZ_FINDINGS_THROW first: a finding then raises fuzz::FindingError instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <typeinfo>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/TextConversion.h"

namespace fuzz {

// No std::exception, so that no handler of the readers' errors takes it.
struct FindingError {
  std::string what;
};

[[noreturn]] inline void Finding(const std::string& what) {
#ifdef FUZZ_FINDINGS_THROW
  throw FindingError{what};
#else
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
#endif
}

// With FUZZ_TRACE set, every outcome is printed (to see what a seed or a saved input does).
inline void Trace(const std::string& outcome) {
  static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "%s\n", outcome.c_str());
}

// Runs the action; true when it ran to its end, false when it raised a documented error.
template <class Action>
bool Documented(Action action) {
  try {
    action();
    Trace("loaded");
    return true;
  } catch (const common::archive_error& e) {
    Trace(std::string("refused: ") + e.what());
  } catch (const common::failure& e) {
    Trace("refused: " + common::WideToNarrow(e.message()));
  } catch (const std::exception& e) {
    Finding(std::string("undocumented ") + typeid(e).name() + ": " + e.what());
  } catch (...) {
    Finding("an exception of no standard type");
  }
  return false;
}

// The bytes as the file "fuzz" of the archive kind, holding the one item `root`.
template <class File, class T>
bool Read(const std::string& bytes, const char* root, T& value) {
  return Documented([&] {
    std::stringbuf buffer(bytes);
    File file(buffer, L"fuzz");
    common::LoadItem(file, root, value);
    file.Close();
  });
}

// Reads a fresh T from the bytes with each reader; `use` gets every T that loaded cleanly.
template <class T, class Use>
void ReadWithBoth(const std::string& bytes, const char* root, Use use) {
  {
    T value{};
    if (Read<common::BinaryIArchiveFile>(bytes, root, value)) use(value);
  }
  {
    T value{};
    if (Read<common::XmlIArchiveFile>(bytes, root, value)) use(value);
  }
}

inline std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
