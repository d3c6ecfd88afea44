float2 Offset = {1, 2, 3};
technique T { pass P { ZEnable = false; } }
