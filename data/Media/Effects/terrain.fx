// The ground. TechLayerBlend draws a patch once per group of up to three layers: each layer's
// detail texture tiles through its texture matrix and shows where the patch's layer map holds its
// index (vLayers, index / 255), the edges softened by the map's blend noise; the colour map tints,
// the sun lights, the shadow map darkens and the war fog hides. TechShadowGen writes the ground's
// depth into the shadow map.
//
// vParams: x and y unused, z the shadow depth bias, w the noise scale (noise texels per world unit).

float4x4 matViewProj;
float4x4 matLightViewProj;
float4x4 matShadowTexProj;
float4x4 matLayer0;
float4x4 matLayer1;
float4x4 matLayer2;
float3 vLayers = {1, 1, 1};
float3 vLightDir = {0, -1, 0};
float3 cLightDiffuse = {0.75, 0.75, 0.75};
float3 cLightAmbient = {0.5, 0.5, 0.5};
float4 vParams = {0, 0, 0.003, 0};
float InvMapSize = 0.0009765625;

texture tDiffuseMap;
texture tBlendMap;
texture tShadowMap;
texture tLayerTex0;
texture tLayerTex1;
texture tLayerTex2;
texture tColorMap;
texture WarFogTexture;

sampler2D LayerMapSampler = sampler_state {
  Texture = <tDiffuseMap>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D NoiseSampler = sampler_state {
  Texture = <tBlendMap>;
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
sampler2D Layer0Sampler = sampler_state {
  Texture = <tLayerTex0>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Wrap;
  AddressV = Wrap;
};
sampler2D Layer1Sampler = sampler_state {
  Texture = <tLayerTex1>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Wrap;
  AddressV = Wrap;
};
sampler2D Layer2Sampler = sampler_state {
  Texture = <tLayerTex2>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Wrap;
  AddressV = Wrap;
};
sampler2D ColorSampler = sampler_state {
  Texture = <tColorMap>;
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

// What the player's units do not see now stays dim rather than black: the ground is known, only what
// moves on it is not.
float Fogged(float seen) { return 0.5 + 0.5 * seen; }

struct BLEND_VS_OUTPUT {
  float4 Position : POSITION;
  float2 PatchUv : TEXCOORD0;  // into the layer and colour maps
  float4 World : TEXCOORD1;    // xyz world position, w diffuse light
  float4 Shadow : TEXCOORD2;
};

struct BLEND_PS_INPUT {
  float2 PatchUv : TEXCOORD0;  // into the layer and colour maps
  float4 World : TEXCOORD1;    // xyz world position, w diffuse light
  float4 Shadow : TEXCOORD2;
};

BLEND_VS_OUTPUT LayerBlendVS(float3 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
  BLEND_VS_OUTPUT o;
  o.Position = mul(float4(position, 1), matViewProj);
  o.PatchUv = uv;
  o.World = float4(position, saturate(dot(normal, -vLightDir)));
  o.Shadow = mul(float4(position, 1), matShadowTexProj);
  return o;
}

// How much of a layer shows: its index against the texel's, widened by the noise.
float LayerWeight(float layerMap, float layer, float noise) {
  return saturate(1.0 - abs(layerMap - layer) * 255.0 / (4.0 + 4.0 * noise));
}

float4 LayerBlendPS(BLEND_PS_INPUT i) : COLOR {
  float3 world = i.World.xyz;
  float2 noiseUv = world.xz * vParams.w;
  float noise = abs(tex2D(NoiseSampler, noiseUv).x);
  float layerMap = tex2D(LayerMapSampler, i.PatchUv).x;
  float w0 = LayerWeight(layerMap, vLayers.x, noise);
  float w1 = LayerWeight(layerMap, vLayers.y, noise);
  float w2 = LayerWeight(layerMap, vLayers.z, noise);
  float3 c0 = tex2D(Layer0Sampler, mul(float4(world, 1), matLayer0).xz).rgb;
  float3 c1 = tex2D(Layer1Sampler, mul(float4(world, 1), matLayer1).xz).rgb;
  float3 c2 = tex2D(Layer2Sampler, mul(float4(world, 1), matLayer2).xz).rgb;
  float weight = w0 + w1 + w2;
  float3 ground = c0 * w0 + c1 * w1 + c2 * w2;
  float4 tint = tex2D(ColorSampler, i.PatchUv);
  float2 shadowUv = i.Shadow.xy / i.Shadow.w;
  float lit = (tex2D(ShadowSampler, shadowUv).x + vParams.z < i.Shadow.z / i.Shadow.w) ? 0.0 : 1.0;
  float3 light = cLightAmbient + cLightDiffuse * i.World.w * lit;
  float fog = Fogged(tex2D(FogSampler, world.xz * InvMapSize + 0.5).b);
  return float4(ground * tint.rgb * 2.0 * light * fog, saturate(weight));
}

struct SHADOW_VS_OUTPUT {
  float4 Position : POSITION;
  float Depth : TEXCOORD0;
};

SHADOW_VS_OUTPUT ShadowGenVS(float3 position : POSITION) {
  SHADOW_VS_OUTPUT o;
  o.Position = mul(float4(position, 1), matLightViewProj);
  o.Depth = o.Position.z / o.Position.w;
  return o;
}

float4 ShadowGenPS(float depth : TEXCOORD0) : COLOR {
  return float4(depth, depth, depth, 1);
}

technique TechLayerBlend {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    CullMode = CCW;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 LayerBlendVS();
    PixelShader = compile ps_2_0 LayerBlendPS();
  }
}

technique TechShadowGen {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_2_0 ShadowGenVS();
    PixelShader = compile ps_2_0 ShadowGenPS();
  }
}
