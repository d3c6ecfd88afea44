// Spline meshes over the ground (roads, rivers, fords): their texture lit by the sun, darkened by
// the shadow map and hidden by the war fog.
//
// vLightDir: xyz the light direction, w the shadow depth bias.

float4x4 matViewProj;
float4x4 matLightViewProj;
float4x4 matShadowTexProj;
float4 vLightDir = {0, -1, 0, 0.003};
float4 cLightDiffuse = {0.75, 0.75, 0.75, 0};
float4 cLightAmbient = {0.5, 0.5, 0.5, 0};
float InvMapSize = 0.0009765625;
texture tShadowMap;
texture tBaseTexture;
texture WarFogTexture;

sampler2D BaseSampler = sampler_state {
  Texture = <tBaseTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Wrap;
  AddressV = Wrap;
};
sampler2D ShadowSampler = sampler_state {
  Texture = <tShadowMap>;
  MinFilter = Point;
  MagFilter = Point;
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

// What the player's units do not see now stays dim rather than black: the ground is known, only what
// moves on it is not.
float Fogged(float seen) { return 0.5 + 0.5 * seen; }

struct SPLINE_VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float Diffuse : TEXCOORD1;
  float4 Shadow : TEXCOORD2;
  float2 FogUv : TEXCOORD3;
};

struct SPLINE_PS_INPUT {
  float2 Uv : TEXCOORD0;
  float Diffuse : TEXCOORD1;
  float4 Shadow : TEXCOORD2;
  float2 FogUv : TEXCOORD3;
};

SPLINE_VS_OUTPUT SplineVS(float3 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
  SPLINE_VS_OUTPUT o;
  o.Position = mul(float4(position, 1), matViewProj);
  o.Uv = uv;
  o.Diffuse = saturate(dot(normal, -vLightDir.xyz));
  o.Shadow = mul(float4(position, 1), matShadowTexProj);
  o.FogUv = position.xz * InvMapSize + 0.5;
  return o;
}

float4 SplinePS(SPLINE_PS_INPUT i) : COLOR {
  float4 base = tex2D(BaseSampler, i.Uv);
  float2 shadowUv = i.Shadow.xy / i.Shadow.w;
  float lit = (tex2D(ShadowSampler, shadowUv).x + vLightDir.w < i.Shadow.z / i.Shadow.w) ? 0.0 : 1.0;
  float3 light = cLightAmbient.rgb + cLightDiffuse.rgb * i.Diffuse * lit;
  return float4(base.rgb * light * Fogged(tex2D(FogSampler, i.FogUv).b), base.a);
}

technique TechSpline {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 SplineVS();
    PixelShader = compile ps_2_0 SplinePS();
  }
}
