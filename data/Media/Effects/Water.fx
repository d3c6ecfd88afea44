// The water surface of the visible patches. Two layers of the bump texture scroll at their own
// speeds (vBumpSpeed: u and v of each) and scales and tilt the normal; the reflection comes from the
// environment cube, the colour from the depth gradient (the vertex's depth coordinate); the sun
// lights and the shadow map darkens.
//
// vParams: x the time in seconds, y and z the two bump scales. vEyePos: xyz the eye, w the shadow
// depth bias.

float4x4 matViewProj;
float4x4 matLightViewProj;
float4x4 matShadowTexProj;
float3 vLightDir = {0, -1, 0};
float4 cLightDiffuse = {0.75, 0.75, 0.75, 0};
float4 cLightAmbient = {0.5, 0.5, 0.5, 0};
float4 vEyePos;
float4 vParams = {0, 0.01, 0.01, 0};
float4 vBumpSpeed = {0.03, -0.01, -0.025, -0.005};
texture tCubeEnvMap;
texture tBumpTex;
texture tGradientTex;
texture tShadowMap;

samplerCUBE EnvSampler = sampler_state {
  Texture = <tCubeEnvMap>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
};
sampler2D BumpSampler = sampler_state {
  Texture = <tBumpTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};
sampler2D GradientSampler = sampler_state {
  Texture = <tGradientTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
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

struct WATER_VS_OUTPUT {
  float4 Position : POSITION;
  float4 BumpUv : TEXCOORD0;  // the two layers
  float3 ToEye : TEXCOORD1;
  float Depth : TEXCOORD2;
  float4 Shadow : TEXCOORD3;
};

struct WATER_PS_INPUT {
  float4 BumpUv : TEXCOORD0;  // the two layers
  float3 ToEye : TEXCOORD1;
  float Depth : TEXCOORD2;
  float4 Shadow : TEXCOORD3;
};

WATER_VS_OUTPUT WaterVS(float3 position : POSITION, float3 normal : NORMAL, float depth : TEXCOORD0,
                        float3 direction : TEXCOORD1) {
  WATER_VS_OUTPUT o;
  o.Position = mul(float4(position, 1), matViewProj);
  float2 flow = direction.xz * vParams.x;
  o.BumpUv.xy = position.xz * vParams.y + vBumpSpeed.xy * vParams.x + flow * 0.01;
  o.BumpUv.zw = position.xz * vParams.z + vBumpSpeed.zw * vParams.x;
  o.ToEye = vEyePos.xyz - position;
  o.Depth = depth;
  o.Shadow = mul(float4(position, 1), matShadowTexProj);
  return o;
}

float4 WaterPS(WATER_PS_INPUT i) : COLOR {
  float2 bump = tex2D(BumpSampler, i.BumpUv.xy).xy + tex2D(BumpSampler, i.BumpUv.zw).xy;
  float3 normal = normalize(float3(bump.x, 1.0, bump.y));
  float3 toEye = normalize(i.ToEye);
  float3 reflected = reflect(-toEye, normal);
  float4 environment = texCUBE(EnvSampler, reflected);
  float4 water = tex2D(GradientSampler, float2(saturate(i.Depth / 200.0), 0.5));
  float fresnel = 1.0 - saturate(dot(toEye, normal));
  float2 shadowUv = i.Shadow.xy / i.Shadow.w;
  float lit = (tex2D(ShadowSampler, shadowUv).x + vEyePos.w < i.Shadow.z / i.Shadow.w) ? 0.0 : 1.0;
  float3 light = cLightAmbient.rgb + cLightDiffuse.rgb * saturate(dot(normal, -vLightDir)) * lit;
  float3 colour = lerp(water.rgb * light, environment.rgb, fresnel * 0.5);
  return float4(colour, water.a);
}

technique TechDefault {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 WaterVS();
    PixelShader = compile ps_2_0 WaterPS();
  }
}
