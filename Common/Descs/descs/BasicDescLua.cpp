#include "Descs/descs/BasicDesc.h"

namespace descs {

// The script view arrives with the script host; until then a descriptor pushes nothing.
int BasicDesc::ToLua(scripts::LuaState&, const std::wstring&) { return 0; }

int BasicDesc::PushToLua(scripts::LuaState& state, const std::wstring& fileName) { return ToLua(state, fileName); }

void BasicDesc::FromLua(scripts::LuaState&) {}

}  // namespace descs
