// Test stand-in of the colouring effect the renderer loads at start: flat colour, world and
// view-projection transforms.
float4x4 matWorld;
float4x4 matViewProj;
float4 vColor = {1, 1, 1, 1};
float4 vParams = {0, 0, 0, 0};

float4 ColoringVS(float3 position : POSITION) : POSITION {
  return mul(mul(float4(position, 1), matWorld), matViewProj);
}

float4 ColoringPS() : COLOR { return vColor; }

technique Coloring {
  pass P0 {
    CullMode = None;
    VertexShader = compile vs_2_0 ColoringVS();
    PixelShader = compile ps_2_0 ColoringPS();
  }
}
