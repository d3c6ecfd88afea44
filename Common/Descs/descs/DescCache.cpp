#include "Descs/descs/DescCache.h"

#include <istream>
#include <ostream>

#include "Descs/descs/DescArchive.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/debug/Trace.h"

namespace descs {

namespace {

const wchar_t* Reason(const boost::archive::archive_exception& e) {
  using boost::archive::archive_exception;
  switch (e.code) {
    case archive_exception::unregistered_class:
      return L"unknown descriptor class";
    case archive_exception::unsupported_class_version:
      return L"class version newer than this program reads";
    case archive_exception::unsupported_version:
      return L"archive format newer than this program reads";
    case archive_exception::invalid_signature:
      return L"not a descriptor archive";
    case archive_exception::input_stream_error:
      return L"truncated or malformed data";
    default:
      return L"malformed archive";
  }
}

// Runs a read of the descriptor file and turns the archive library's errors, which name neither the
// file nor the problem in terms a data author understands, into a failure naming the file.
template <class Read>
BasicDescPtr GuardedRead(const std::wstring& fileName, Read&& read) {
  try {
    return read();
  } catch (const common::exception&) {
    throw;
  } catch (const boost::archive::archive_exception& e) {
    throw common::failure(COMMON_HERE, L"Damaged descriptor file %s: %s (%s)") % fileName % Reason(e) % e.what();
  } catch (const std::exception& e) {
    throw common::failure(COMMON_HERE, L"Damaged descriptor file %s: %s") % fileName % e.what();
  }
}

template <class Archive>
BasicDescPtr ReadDescEntry(Archive& ar, const std::wstring& fileName) {
  BasicDesc* desc = nullptr;
  ar >> boost::serialization::make_nvp("Desc", desc);
  if (!desc) throw common::failure(COMMON_HERE, L"Descriptor file %s holds no descriptor") % fileName;
  return BasicDescPtr(desc);
}

template <class Archive>
void WriteDescEntry(Archive& ar, const BasicDesc& desc) {
  // The archive takes a pointer to the base so that it records the concrete class.
  auto* pointer = const_cast<BasicDesc*>(&desc);
  ar << boost::serialization::make_nvp("Desc", pointer);
}

}  // namespace

BasicDescPtr ReadDescXml(std::wistream& stream, const std::wstring& fileName) {
  return GuardedRead(fileName, [&] {
    boost::archive::xml_wiarchive ar(stream);
    return ReadDescEntry(ar, fileName);
  });
}

BasicDescPtr ReadDescBinary(std::istream& stream, const std::wstring& fileName) {
  return GuardedRead(fileName, [&] {
    boost::archive::binary_iarchive ar(stream);
    return ReadDescEntry(ar, fileName);
  });
}

void WriteDescXml(std::wostream& stream, const BasicDesc& desc) {
  boost::archive::xml_woarchive ar(stream);
  WriteDescEntry(ar, desc);
}

void WriteDescBinary(std::ostream& stream, const BasicDesc& desc) {
  boost::archive::binary_oarchive ar(stream);
  WriteDescEntry(ar, desc);
}

DescCache& DescCache::Instance() { return common::Singleton<DescCache>::Instance(); }

DescCache::DescCache() = default;

DescCache::~DescCache() {
  // Script texts first, then the descriptors, as the descriptors may still name scripts.
  scriptTexts_.clear();
  descriptors_.clear();
}

void DescCache::Initialize(bool xmlFiles) {
  RegisterDescFactories(*this);
  xmlFiles_ = xmlFiles;
}

void DescCache::SetReaders(DescReader descReader, ScriptReader scriptReader) {
  descReader_ = std::move(descReader);
  scriptReader_ = std::move(scriptReader);
}

BasicDescPtr DescCache::GetDesc(const std::wstring& name) {
  const auto cached = descriptors_.find(name);
  if (cached != descriptors_.end()) return cached->second;

  // A descriptor that names itself among its ruins or effects, directly or through others, would be
  // requested again by the after-load checks before it is cached, without end. The request fails
  // instead; the checks drop the link that failed.
  if (loading_.count(name)) {
    debug::trace(L"Descriptor %s refers to itself; the reference is dropped\n") % name;
    throw common::failure(COMMON_HERE, L"Descriptor %s refers to itself") % name;
  }
  loading_.insert(name);
  struct Done {
    std::set<std::wstring>& loading;
    const std::wstring& name;
    ~Done() { loading.erase(name); }
  } done{loading_, name};

  BasicDescPtr desc = LoadDesc(name);
  descriptors_.emplace(name, desc);
  return desc;
}

void DescCache::Preload(const std::wstring& name) {
  if (!IsCached(name)) GetDesc(name);
}

void DescCache::Release(const std::wstring& name) { descriptors_.erase(name); }

void DescCache::ClearCache() {
  descriptors_.clear();
  scriptTexts_.clear();
}

const std::wstring& DescCache::GetScript(const std::wstring& name) {
  const auto cached = scriptTexts_.find(name);
  if (cached != scriptTexts_.end()) return cached->second;
  std::wstring text = LoadScript(name);
  return scriptTexts_.emplace(name, std::move(text)).first->second;
}

BasicDescPtr DescCache::LoadDesc(const std::wstring& name) {
  if (!descReader_) throw common::failure(COMMON_HERE, L"No descriptor folder to read %s from") % name;
  return descReader_(name, xmlFiles_);
}

std::wstring DescCache::LoadScript(const std::wstring& name) {
  if (!scriptReader_) throw common::failure(COMMON_HERE, L"No script folder to read %s from") % name;
  return scriptReader_(name);
}

void DescCache::RegisterClass(const std::wstring& className, DescFactory factory) {
  factories_.emplace(className, factory);
}

BasicDescPtr DescCache::CreateDesc(const std::wstring& className) const {
  const auto found = factories_.find(className);
  return found == factories_.end() ? BasicDescPtr() : found->second();
}

BasicDescPtr FindDesc(const std::wstring& name) { return DescCache::Instance().GetDesc(name); }

void RegisterDescFactories(DescCache& cache) {
  for (const auto& info : RegisteredDescClasses()) cache.RegisterClass(info.className, info.factory);
}

}  // namespace descs
