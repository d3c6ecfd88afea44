#include "Descs/descs/DescCache.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "Descs/descs/DescArchive.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Singleton.h"
#include "Foundation/common/TextConversion.h"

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
  } catch (const common::exception& e) {
    // Errors of the fields themselves (a time that gives no tick count) know no file.
    if (e.message().find(fileName) != std::wstring::npos) throw;
    throw common::failure(COMMON_HERE, L"Damaged descriptor file %s: %s") % fileName % e.message();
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

namespace {

constexpr unsigned Utf8 = 65001;

std::string ReadAll(const std::wstring& name, const poly::PolyContext& folder) {
  const poly::PolyBuf buffer = folder.LoadFile(name);
  return std::string(buffer.Data(), static_cast<std::size_t>(buffer.Size()));
}

void WriteAll(const std::string& bytes, const std::wstring& name, const poly::PolyContext& folder) {
  poly::PolyStream stream = folder.OpenStream(name, poly::PolyStreamDefs::Write);
  if (stream.Write(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
    throw common::read_write_error(name);
}

}  // namespace

BasicDescPtr LoadDescXml(const std::wstring& name, const poly::PolyContext& folder) {
  const std::string bytes = ReadAll(name, folder);
  return GuardedRead(name, [&] {
    std::wstring text;
    common::MultiByteToWide(bytes.data(), bytes.size(), text, Utf8);
    std::wistringstream stream(text);
    return ReadDescXml(stream, name);
  });
}

BasicDescPtr LoadDescBinary(const std::wstring& name, const poly::PolyContext& folder) {
  std::istringstream stream(ReadAll(name, folder));
  return ReadDescBinary(stream, name);
}

void SaveDescXml(const BasicDesc& desc, const std::wstring& name, const poly::PolyContext& folder) {
  std::wostringstream stream;
  WriteDescXml(stream, desc);
  WriteAll(common::WideToNarrow(stream.str(), Utf8), name, folder);
}

void SaveDescBinary(const BasicDesc& desc, const std::wstring& name, const poly::PolyContext& folder) {
  std::ostringstream stream;
  WriteDescBinary(stream, desc);
  WriteAll(stream.str(), name, folder);
}

DescCache& DescCache::Instance() { return common::Singleton<DescCache>::Instance(); }

DescCache::DescCache() = default;

DescCache::~DescCache() {
  // Script texts first, then the descriptors, as the descriptors may still name scripts.
  scriptTexts_.clear();
  descriptors_.clear();
}

void DescCache::Initialize(bool xmlFiles) {
  const poly::PolyContext root;
  descsFolder_ = root.GetSubContext(L"Descs/").Confined();
  scriptsFolder_ = root.GetSubContext(L"Scripts").Confined();
  RegisterDescFactories(*this);
  xmlFiles_ = xmlFiles;
}

BasicDescPtr DescCache::GetDesc(const std::wstring& name) {
  const auto cached = descriptors_.find(name);
  if (cached != descriptors_.end()) return cached->second;

  // A descriptor that names itself among its ruins or effects, directly or through others, would be
  // requested again by the after-load checks before it is cached, without end. The request fails
  // instead; the checks drop the link that failed.
  if (loading_.count(name)) {
    debug::LogFormat(common::format(L"Descriptor %s refers to itself; the reference is dropped") % name);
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
  return xmlFiles_ ? LoadDescXml(name, descsFolder_) : LoadDescBinary(name, descsFolder_);
}

std::wstring DescCache::LoadScript(const std::wstring& name) {
  return scriptsFolder_.OpenStream(name, poly::PolyStreamDefs::Read).ReadText(Utf8);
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
