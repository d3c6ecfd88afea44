#pragma once
// The naming side of device resources (effects, effect implementations, texture implementations): the
// name a renderer registers and shares a resource under.
#include <string>

namespace render {

class BasicManagedResource {
 public:
  virtual ~BasicManagedResource();
  // The name the resource is registered and shared under; empty by default.
  virtual std::wstring GetResourceName() const;
  virtual bool HasResourceName() const;
};

}  // namespace render
