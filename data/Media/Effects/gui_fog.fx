// The tactical minimap: the map picture under the war fog. The vertices are screen pixels with the
// picture's coordinates, which are also the map's: u runs along world x, v against world z, so the
// fog texture is read at (u, 1 - v). z is the window's depth.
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
  float2 Uv : TEXCOORD0;
};

VS_OUTPUT MainVS(float3 position : POSITION, float2 uv : TEXCOORD0) {
  VS_OUTPUT o;
  o.Position = float4(position.x * 2.0 * TLParameters.x - 1.0, 1.0 - position.y * 2.0 * TLParameters.y,
                      position.z, 1.0);
  o.Uv = uv;
  return o;
}

float4 MainPS(float2 uv : TEXCOORD0) : COLOR {
  float4 base = tex2D(TextureSampler, uv);
  // Outside the map the picture is black.
  float inside = (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0) ? 1.0 : 0.0;
  float fog = tex2D(FogSampler, float2(uv.x, 1.0 - uv.y)).b;
  return float4(base.rgb * (0.35 + 0.65 * fog) * inside, 1.0);
}

technique MiniMap {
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
