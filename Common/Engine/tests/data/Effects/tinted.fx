// A textured quad tinted in one pass, with a glow added in a second pass of additive blending.
float4x4 matWorldViewProj;
float4 Tint = {1, 1, 1, 1};
float4 Glow = {0, 0, 0, 0};
texture DiffuseMap;
sampler2D DiffuseSampler = sampler_state {
  Texture = <DiffuseMap>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
};

struct VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
};

VS_OUTPUT TintedVS(float3 position : POSITION, float2 uv : TEXCOORD0) {
  VS_OUTPUT o;
  o.Position = mul(float4(position, 1), matWorldViewProj);
  o.Uv = uv;
  return o;
}

float4 TintedPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(DiffuseSampler, uv) * Tint; }

float4 GlowPS() : COLOR { return Glow; }

technique Tinted {
  pass Base {
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_2_0 TintedVS();
    PixelShader = compile ps_2_0 TintedPS();
  }
  pass Glow {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    PixelShader = compile ps_2_0 GlowPS();
  }
}
