#pragma once
#include <vector>

namespace common {

template <class T>
void DeleteAndNull(T*& pointer) {
  if (pointer != nullptr) {
    delete pointer;
    pointer = nullptr;
  }
}

// Deletes every owned element and leaves the vector empty, its storage freed.
template <class T>
void DeleteOwnedPointers(std::vector<T*>& pointers) {
  for (T* pointer : pointers) delete pointer;
  std::vector<T*>().swap(pointers);
}

}  // namespace common
