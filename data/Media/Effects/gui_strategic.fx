// The whole-map minimap's cells: the map picture blended with each cell's vertex colour by the
// colour's alpha (clear cells leave the picture alone) and darkened under the war fog, which is read
// at the picture's coordinates turned to the fog texture's (u, 1 - v). z is the window's depth.
float4 TLParameters;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport
float InvMapSize = 0.0009765625;
texture tTexture;
texture WarFogTexture;
sampler2D TextureSampler = sampler_state {
  Texture = <tTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D FogSampler = sampler_state {
  Texture = <WarFogTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

struct VS_OUTPUT {
  float4 Position : POSITION;
  float4 Color : COLOR0;
  float2 Uv : TEXCOORD0;
};

VS_OUTPUT MainVS(float3 position : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0) {
  VS_OUTPUT o;
  o.Position = float4(position.x * 2.0 * TLParameters.x - 1.0, 1.0 - position.y * 2.0 * TLParameters.y,
                      position.z, 1.0);
  o.Color = color;
  o.Uv = uv;
  return o;
}

float4 MainPS(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR {
  float4 base = tex2D(TextureSampler, uv);
  float fog = tex2D(FogSampler, float2(uv.x, 1.0 - uv.y)).b;
  // Empty cells are opaque white and leave the picture; marked ones are clear and tint it.
  float3 tinted = lerp(base.rgb, color.rgb, 0.45 * (1.0 - color.a));
  return float4(tinted * (0.35 + 0.65 * fog), 1.0);
}

technique StrategicMiniMap {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
  }
}
