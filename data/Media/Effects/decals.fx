// Decals: textures laid on the ground, one batch per colour texture. The bump texture's two signed
// channels tilt the normal along the decal's tangent; the alpha of the colour texture cuts the shape.
// The sun lights, the shadow map darkens and the war fog hides.
//
// vLightDir: xyz the light direction, w the shadow depth bias.

float4x4 matViewProj;
float4x4 matLightViewProj;
float4x4 matShadowTexProj;
float4 vLightDir = {0, -1, 0, 0.003};
float4 cLightDiffuse = {0.75, 0.75, 0.75, 0};
float4 cLightAmbient = {0.5, 0.5, 0.5, 0};
float3 vEyePos;
float InvMapSize = 0.0009765625;
texture tShadowMap;
texture tBaseTexture;
texture tBumpTexture;
texture WarFogTexture;

sampler2D BaseSampler = sampler_state {
  Texture = <tBaseTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D BumpSampler = sampler_state {
  Texture = <tBumpTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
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

struct DECAL_VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float3 Normal : TEXCOORD1;
  float3 Tangent : TEXCOORD2;
  float4 Shadow : TEXCOORD3;
  float2 FogUv : TEXCOORD4;
};

struct DECAL_PS_INPUT {
  float2 Uv : TEXCOORD0;
  float3 Normal : TEXCOORD1;
  float3 Tangent : TEXCOORD2;
  float4 Shadow : TEXCOORD3;
  float2 FogUv : TEXCOORD4;
};

DECAL_VS_OUTPUT DecalVS(float3 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0,
                        float3 tangent : TEXCOORD1) {
  DECAL_VS_OUTPUT o;
  o.Position = mul(float4(position, 1), matViewProj);
  o.Uv = uv;
  o.Normal = normal;
  o.Tangent = tangent;
  o.Shadow = mul(float4(position, 1), matShadowTexProj);
  o.FogUv = position.xz * InvMapSize + 0.5;
  return o;
}

float4 DecalPS(DECAL_PS_INPUT i) : COLOR {
  float4 base = tex2D(BaseSampler, i.Uv);
  float2 bump = tex2D(BumpSampler, i.Uv).xy;
  float3 binormal = cross(i.Normal, i.Tangent);
  float3 normal = normalize(i.Normal + i.Tangent * bump.x + binormal * bump.y);
  float2 shadowUv = i.Shadow.xy / i.Shadow.w;
  float lit = (tex2D(ShadowSampler, shadowUv).x + vLightDir.w < i.Shadow.z / i.Shadow.w) ? 0.0 : 1.0;
  float diffuse = saturate(dot(normal, -vLightDir.xyz)) * lit;
  float3 light = cLightAmbient.rgb + cLightDiffuse.rgb * diffuse;
  float fog = Fogged(tex2D(FogSampler, i.FogUv).b);
  return float4(base.rgb * light * fog, base.a);
}

technique TechDecal {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 DecalVS();
    PixelShader = compile ps_2_0 DecalPS();
  }
}
