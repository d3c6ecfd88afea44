/*
 * Holds the one process-wide model source and sends lookups through it.
 */
#include "Foundation/common/ModelInfo.h"

#include <utility>

namespace common {

namespace {

ModelSource& Source() {
  static ModelSource source;
  return source;
}

}  // namespace

ModelSource SetModelSource(ModelSource source) {
  // After the swap the parameter holds the previous source, which is returned.
  std::swap(source, Source());
  return source;
}

ModelInfoPtr FindModel(const std::wstring& fileName) {
  const ModelSource& source = Source();
  return source && !fileName.empty() ? source(fileName) : ModelInfoPtr();
}

}  // namespace common
