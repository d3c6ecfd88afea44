// Mesh records: geometry meshes, drawable meshes (their render mesh made again on the null renderer)
// and a patch's modifier meshes (see MeshRecordInput.h).
#include <cstdint>

#include "MeshRecordInput.h"
#include "NullRenderer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadMeshRecord(fuzz::Bytes(data, size));
  return 0;
}
