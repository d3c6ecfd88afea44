/*
 * Builds and draws a projectile that must not own a model, so the editor gets a marker instead.
 */
#include "GameComponents/GameObjects/Tracer/Tracer.h"

#include "Foundation/common/Exception.h"
#include "Foundation/math/Color.h"

namespace objects {

Tracer::Tracer(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Tracer::ReinitializeFromDesc() {
  ShellObject::ReinitializeFromDesc();
  // Checked after the base set-up, to judge the model as that step left it.
  if (model_.IsValid()) throw common::failure(COMMON_HERE, L"%s should be non-model object") % DescName;
}

void Tracer::RenderShadow() {}

void Tracer::RenderEditor() { RenderDebugMarker(math::color4(1.0f, 1.0f, 1.0f, 1.0f)); }

}  // namespace objects
