#pragma once
// The process-wide cache that turns descriptor names into shared descriptors, with the cache of the
// script texts descriptors name and the registry of descriptor classes.
#include <iosfwd>
#include <map>
#include <set>
#include <string>

#include "Descs/descs/BasicDesc.h"
#include "Descs/descs/DescRegistry.h"
#include "Foundation/poly/PolyContext.h"

namespace descs {

class DescCache {
 public:
  // The cache, created on first use and destroyed at exit; an access after its destruction raises
  // std::logic_error "Dead Reference Detected".
  static DescCache& Instance();

  DescCache();
  DescCache(const DescCache&) = delete;
  DescCache& operator=(const DescCache&) = delete;
  ~DescCache();

  // At start-up and at every reset of the game session: binds the descriptor and script folders to
  // the mounts "Descs/" and "Scripts" (a missing mount raises common::path_not_found_error), registers
  // the descriptor classes (a second call leaves the registry as it is) and stores whether descriptor
  // files are XML (true) or binary archives. Names come from data files and scripts, so both folders
  // refuse paths that lead out of them.
  void Initialize(bool xmlFiles);

  // The descriptor of that name: the cached one, else the file read, checked and cached. Names are
  // case-sensitive and used as they stand.
  BasicDescPtr GetDesc(const std::wstring& name);
  void Preload(const std::wstring& name);
  // Forgets the cache's reference: holders keep the descriptor, the next request reads the file again.
  void Release(const std::wstring& name);
  // Forgets every descriptor and script text; keeps the folders, the registry and the file kind.
  void ClearCache();

  // The bytes of a script file as it holds them, cached under its name.
  const std::string& GetScript(const std::wstring& name);

  // Reads a descriptor file without touching the cache.
  BasicDescPtr LoadDesc(const std::wstring& name);
  std::string LoadScript(const std::wstring& name);

  // Registers a descriptor factory under a class name; a name already present keeps its first one.
  void RegisterClass(const std::wstring& className, DescFactory factory);
  // A new descriptor of the registered class; null when the class is unknown.
  BasicDescPtr CreateDesc(const std::wstring& className) const;
  const std::map<std::wstring, DescFactory>& Factories() const { return factories_; }

  bool XmlFiles() const { return xmlFiles_; }
  const poly::PolyContext& DescsFolder() const { return descsFolder_; }
  const poly::PolyContext& ScriptsFolder() const { return scriptsFolder_; }
  bool IsCached(const std::wstring& name) const { return descriptors_.count(name) != 0; }

 private:
  poly::PolyContext descsFolder_;
  poly::PolyContext scriptsFolder_;
  std::map<std::wstring, DescFactory> factories_;
  std::map<std::wstring, BasicDescPtr> descriptors_;
  std::map<std::wstring, std::string> scriptTexts_;
  // Names whose files are being read: a request for one of them is a descriptor naming itself.
  std::set<std::wstring> loading_;
  bool xmlFiles_ = true;
};

// The file kind the game session initialises the cache with: key "XmlFiles" of section "Common" of
// the ini file (true when absent). A value that is no bool raises the ini file's error naming it.
bool ReadXmlFilesSetting(const std::wstring& iniFile = L"Common.ini");

// GetDesc through the cache instance.
BasicDescPtr FindDesc(const std::wstring& name);

// For the checks that follow a read: the descriptor that the descriptor being read names, from where
// that descriptor comes. The cache's reads find it through the cache; reads from a given folder
// (LoadDescXml, LoadDescBinary) read it from that folder; reads of bytes, and calls outside any read,
// use the cache. A descriptor naming itself, directly or through others, raises common::failure.
BasicDescPtr FindReferencedDesc(const std::wstring& name);
// The name of the descriptor file being read on this thread (the innermost read); empty outside reads.
// Checks that report a value of the file name it.
const std::wstring& CurrentDescFile();

// Registers every descriptor class that registered itself with the class hook.
void RegisterDescFactories(DescCache& cache);

// A descriptor file: a Boost archive whose one top-level entry "Desc" is a pointer to the descriptor
// base, so the archive names the concrete class by its export key. XML files are UTF-8 text.
// Damaged input (a foreign header, an unknown class, a version newer than this program, truncated or
// trailing data, a null descriptor) raises a common::failure naming the file; a file that does not
// open raises the file system's error. The descriptors a file names (ruins, effects) are looked up in
// the folder it is read from, in the same format, without touching the cache (see
// FindReferencedDesc).
BasicDescPtr LoadDescXml(const std::wstring& name, const poly::PolyContext& folder);
BasicDescPtr LoadDescBinary(const std::wstring& name, const poly::PolyContext& folder);
void SaveDescXml(const BasicDesc& desc, const std::wstring& name, const poly::PolyContext& folder);
void SaveDescBinary(const BasicDesc& desc, const std::wstring& name, const poly::PolyContext& folder);

// The same on bytes in memory; name only names them in errors. Named descriptors come from the cache.
BasicDescPtr ReadDescXml(std::streambuf& bytes, const std::wstring& name);
BasicDescPtr ReadDescBinary(std::streambuf& bytes, const std::wstring& name);
void WriteDescXml(std::streambuf& bytes, const BasicDesc& desc);
void WriteDescBinary(std::streambuf& bytes, const BasicDesc& desc);

}  // namespace descs
