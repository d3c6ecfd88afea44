float4 Tint = {1, 1, 1, 1};
technique T { pass P { NoSuchState = 1; } }
