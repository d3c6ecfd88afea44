// Takes its parameter from an include file in a sub-folder.
#include "shared/tint.fxh"

technique T { pass P { ZEnable = false; } }
