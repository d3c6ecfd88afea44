/*
 * Unnamed by default: a class whose resources have a name overrides both queries, since neither
 * consults the other.
 */
#include "Engine/render/ManagedResource.h"

namespace render {

BasicManagedResource::~BasicManagedResource() = default;
std::wstring BasicManagedResource::GetResourceName() const { return std::wstring(); }
bool BasicManagedResource::HasResourceName() const { return false; }

}  // namespace render
