// A textured quad tinted in two passes: the texture times the vertex colour and the tint, then a glow
// added with additive blending.
#include "common.fxh"

float4 Tint = {1, 1, 1, 1};
float4 Glow < string UIName = "glow"; float UIMax = 2.0; > = {0, 0, 0, 0};
texture DiffuseMap;
sampler2D DiffuseSampler = sampler_state {
  Texture = <DiffuseMap>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

struct VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float4 Color : COLOR0;
};

VS_OUTPUT MainVS(float3 position : POSITION, float2 uv : TEXCOORD0, float4 color : COLOR0) {
  VS_OUTPUT o;
  o.Position = mul(float4(position, 1), WorldViewProj);
  o.Uv = uv;
  o.Color = color;
  return o;
}

float4 TexturedPS(float2 uv : TEXCOORD0, float4 color : COLOR0) : COLOR {
  return tex2D(DiffuseSampler, uv) * color * Tint;
}

float4 GlowPS(float4 color : COLOR0, uniform float strength) : COLOR {
  return Glow * strength;
}

technique TexturedTinted {
  pass Base {
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 TexturedPS();
  }
  pass Glow {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    PixelShader = compile ps_2_0 GlowPS(GLOW_STRENGTH);
  }
}
