#pragma once
// Registration hook of the descriptor classes. Each class registers itself from its own .cpp, so the
// descriptor cache knows every class without including their headers:
//
//   #include "Descs/descs/DescArchive.h"    // the archives first, then the export machinery
//   ...
//   DESCS_REGISTER_DESC(objects::TankDesc, L"Tank", "TankDesc")   // at global scope
//
// The macro exports the class to the archives under its key (do not declare the key elsewhere) and
// records the class name, the key and a factory. Our libraries are linked whole-archive, so the
// registration survives the link although nothing references it.
#include <string>
#include <vector>

#include <boost/preprocessor/cat.hpp>

#include "Descs/descs/BasicDesc.h"

namespace descs {

// Makes a new default-constructed descriptor of one class.
using DescFactory = BasicDescPtr (*)();

struct DescClassInfo {
  std::wstring className;  // "Tank": the class's GetClassName text
  std::wstring exportKey;  // "TankDesc": the archives' name of the class
  DescFactory factory = nullptr;
};

// Records a class. A class name registered twice keeps its first registration.
void RegisterDescClass(const std::wstring& className, const std::wstring& exportKey, DescFactory factory);

// Every registered class, sorted by class name.
const std::vector<DescClassInfo>& RegisteredDescClasses();

// The registration of the class with that name or export key; null when there is none.
const DescClassInfo* FindDescClass(const std::wstring& className);
const DescClassInfo* FindDescClassByExportKey(const std::wstring& exportKey);

template <class T>
class DescClassRegistrar {
 public:
  DescClassRegistrar(const wchar_t* className, const wchar_t* exportKey) {
    RegisterDescClass(className, exportKey, &Create);
  }

 private:
  static BasicDescPtr Create() { return BasicDescPtr(new T); }
};

}  // namespace descs

#define DESCS_WIDEN_IMPL(text) L##text
#define DESCS_WIDEN(text) DESCS_WIDEN_IMPL(text)

#define DESCS_REGISTER_DESC(T, className, exportKey)                                    \
  BOOST_CLASS_EXPORT_KEY2(T, exportKey)                                                 \
  BOOST_CLASS_EXPORT_IMPLEMENT(T)                                                       \
  namespace {                                                                           \
  const ::descs::DescClassRegistrar<T> BOOST_PP_CAT(descClassRegistrar_, __COUNTER__){     \
      className, DESCS_WIDEN(exportKey)};                                               \
  }
