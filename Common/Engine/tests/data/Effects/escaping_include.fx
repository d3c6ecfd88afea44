#include "../Coloring.fx"
technique T { pass P { ZEnable = false; } }
