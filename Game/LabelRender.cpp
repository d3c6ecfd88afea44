/*
 * Gives access to the one shared label renderer and resets its mode.
 */
#include "Game/LabelRender.h"

namespace managers {

LabelRender& LabelRender::Instance() { return common::Singleton<LabelRender>::Instance(); }

void LabelRender::Reset() { labelMode_ = DefaultLabelMode; }

void LabelRender::Clear() {}

}  // namespace managers
