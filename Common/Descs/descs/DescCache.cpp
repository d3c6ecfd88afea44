#include "Descs/descs/DescCache.h"

#include <streambuf>

#include "Descs/descs/DescArchive.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Singleton.h"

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
    // What a failed read built goes with its archive (common/PointerLoad.h).
    return read();
  } catch (const common::io_error&) {
    throw;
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

template <class File>
BasicDescPtr ReadDescEntry(File& file) {
  // The archive reader checks the names of nested entries only.
  file.ExpectItem("Desc");
  BasicDescPtr held;
  common::LoadPointer(file.archive, "Desc", held, common::PointerOwnership::Owned);
  if (!held) throw common::failure(L"the entry \"Desc\" holds no descriptor");
  // Trailing data mean the file is not what its writer wrote.
  file.Close();
  return held;
}

template <class File>
void WriteDescEntry(File& file, const BasicDesc& desc) {
  // The archive takes a pointer to the base so that it records the concrete class.
  auto* pointer = const_cast<BasicDesc*>(&desc);
  file.archive << boost::serialization::make_nvp("Desc", pointer);
  file.Close();
}

// Where the descriptors named by the one being read come from. Reads nest (a ruin names its own
// ruins), on the thread that reads.
struct ReferenceScope {
  ReferenceScope(const poly::PolyContext* folder, bool xml, const std::wstring& name)
      : folder(folder), xml(xml), name(name), outer(innermost) {
    innermost = this;
  }
  ~ReferenceScope() { innermost = outer; }
  ReferenceScope(const ReferenceScope&) = delete;
  ReferenceScope& operator=(const ReferenceScope&) = delete;

  // Whether the file is being read from the folder further up: it names itself.
  bool Reading(const std::wstring& file) const {
    for (const ReferenceScope* scope = this; scope != nullptr && scope->folder != nullptr; scope = scope->outer) {
      if (scope->folder->GetPointer() == folder->GetPointer() && scope->name == file) return true;
    }
    return false;
  }

  const poly::PolyContext* folder;  // null: the cache
  bool xml;
  std::wstring name;
  ReferenceScope* outer;
  static thread_local ReferenceScope* innermost;
};
thread_local ReferenceScope* ReferenceScope::innermost = nullptr;

BasicDescPtr ReadDescFile(const std::wstring& name, const poly::PolyContext& folder, bool xml) {
  return GuardedRead(name, [&] {
    if (xml) {
      common::XmlIArchiveFile file(name, folder);
      return ReadDescEntry(file);
    }
    common::BinaryIArchiveFile file(name, folder);
    return ReadDescEntry(file);
  });
}

}  // namespace

BasicDescPtr LoadDescXml(const std::wstring& name, const poly::PolyContext& folder) {
  ReferenceScope scope(&folder, true, name);
  return ReadDescFile(name, folder, true);
}

BasicDescPtr LoadDescBinary(const std::wstring& name, const poly::PolyContext& folder) {
  ReferenceScope scope(&folder, false, name);
  return ReadDescFile(name, folder, false);
}

const std::wstring& CurrentDescFile() {
  static const std::wstring none;
  return ReferenceScope::innermost != nullptr ? ReferenceScope::innermost->name : none;
}

BasicDescPtr FindReferencedDesc(const std::wstring& name) {
  const ReferenceScope* scope = ReferenceScope::innermost;
  if (scope == nullptr || scope->folder == nullptr) return DescCache::Instance().GetDesc(name);
  if (scope->Reading(name)) {
    debug::LogFormat(common::format(L"Descriptor %s refers to itself; the reference is dropped") % name);
    throw common::failure(COMMON_HERE, L"Descriptor %s refers to itself") % name;
  }
  return scope->xml ? LoadDescXml(name, *scope->folder) : LoadDescBinary(name, *scope->folder);
}

void SaveDescXml(const BasicDesc& desc, const std::wstring& name, const poly::PolyContext& folder) {
  common::XmlOArchiveFile file(name, folder);
  WriteDescEntry(file, desc);
}

void SaveDescBinary(const BasicDesc& desc, const std::wstring& name, const poly::PolyContext& folder) {
  common::BinaryOArchiveFile file(name, folder);
  WriteDescEntry(file, desc);
}

BasicDescPtr ReadDescXml(std::streambuf& bytes, const std::wstring& name) {
  ReferenceScope scope(nullptr, true, name);
  return GuardedRead(name, [&] {
    common::XmlIArchiveFile file(bytes, name);
    return ReadDescEntry(file);
  });
}

BasicDescPtr ReadDescBinary(std::streambuf& bytes, const std::wstring& name) {
  ReferenceScope scope(nullptr, false, name);
  return GuardedRead(name, [&] {
    common::BinaryIArchiveFile file(bytes, name);
    return ReadDescEntry(file);
  });
}

void WriteDescXml(std::streambuf& bytes, const BasicDesc& desc) {
  common::XmlOArchiveFile file(bytes, desc.GetClassName());
  WriteDescEntry(file, desc);
}

void WriteDescBinary(std::streambuf& bytes, const BasicDesc& desc) {
  common::BinaryOArchiveFile file(bytes, desc.GetClassName());
  WriteDescEntry(file, desc);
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

const std::string& DescCache::GetScript(const std::wstring& name) {
  const auto cached = scriptTexts_.find(name);
  if (cached != scriptTexts_.end()) return cached->second;
  std::string text = LoadScript(name);
  return scriptTexts_.emplace(name, std::move(text)).first->second;
}

BasicDescPtr DescCache::LoadDesc(const std::wstring& name) {
  // What the file names comes through the cache.
  ReferenceScope scope(nullptr, xmlFiles_, name);
  return ReadDescFile(name, descsFolder_, xmlFiles_);
}

std::string DescCache::LoadScript(const std::wstring& name) {
  poly::PolyStream stream = scriptsFolder_.OpenStream(name, poly::PolyStreamDefs::Read);
  // A missing script must not pass for an empty one.
  if (!stream) throw common::file_open_error(name);
  // The script engine compiles any bytes in a script's comments and strings: they are kept as they are.
  return stream.ReadBytes();
}

void DescCache::RegisterClass(const std::wstring& className, DescFactory factory) {
  factories_.emplace(className, factory);
}

BasicDescPtr DescCache::CreateDesc(const std::wstring& className) const {
  const auto found = factories_.find(className);
  return found == factories_.end() ? BasicDescPtr() : found->second();
}

bool ReadXmlFilesSetting(const std::wstring& iniFile) {
  common::IniFile ini(iniFile);
  ini.section = L"Common";
  bool xmlFiles = true;
  ini.get(L"XmlFiles", xmlFiles, true);
  return xmlFiles;
}

BasicDescPtr FindDesc(const std::wstring& name) { return DescCache::Instance().GetDesc(name); }

void RegisterDescFactories(DescCache& cache) {
  for (const auto& info : RegisteredDescClasses()) cache.RegisterClass(info.className, info.factory);
}

}  // namespace descs
