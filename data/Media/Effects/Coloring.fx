// The engine's plain effect: geometry in one colour. The renderer's auxiliary drawing (debug lines,
// boxes, circles, arrows) and every coloured mesh draw with it.
//
// vParams: x the fill mode the drawing asked for (solid is the only one drawn), y the depth test
// switch: without it (0) the geometry is drawn at the near plane, in front of everything drawn before;
// z the drawing's other switch (kept for the callers that set it), w the blend switch: with it the
// colour's alpha blends, without it the colour is opaque.

float4x4 matWorld;
float4x4 matViewProj;
float4 vColor = {1, 1, 1, 1};
float4 vParams = {3, 1, 1, 0};

float4 ColoringVS(float3 position : POSITION) : POSITION {
  float4 p = mul(mul(float4(position, 1), matWorld), matViewProj);
  p.z = p.z * vParams.y;
  return p;
}

float4 ColoringPS() : COLOR {
  return float4(vColor.rgb, lerp(1.0, vColor.a, vParams.w));
}

technique Coloring {
  pass P0 {
    CullMode = None;
    Lighting = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 ColoringVS();
    PixelShader = compile ps_2_0 ColoringPS();
  }
}
