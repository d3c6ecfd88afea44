#include "shared/nothere.fxh"
technique T { pass P { ZEnable = false; } }
