// Skinned model meshes. Each vertex names its frame in the position's w (the model's frame index);
// the frame's entry of arrFrames, counted from the subset's first frame (vParams.x), holds its slot in
// the bone palette, its damage and its visibility. The bone palette places the vertex, the object's
// world matrix places the object; visibility 0 folds the frame's triangles to a point, damage blends
// the damage texture over the base texture. The sun lights, the shadow map darkens and the war fog
// hides. The instanced techniques read the same from a per-object record in stream 1: the rows of
// bone x world (their w the damages of frames 0..3), the four visibilities and the first frame.
//
// vLightDir: xyz the light direction, w the light left in shadow. vEyePos: w the shadow depth bias.

float4x4 matViewProj;
float4x4 matLightViewProj;
float4x4 matShadowTexProj;
float4 vEyePos = {0, 0, 0, 0.003};
float4 vLightDir = {0, -1, 0, 0.66};
float4 cLightDiffuse = {0.75, 0.75, 0.75, 0};
float4 cLightAmbient = {0.5, 0.5, 0.5, 0};
float4x4 arrBones[36];
float4 arrFrames[80];
float4 cMatDiffuse = {1, 1, 1, 1};
float4 cMatAmbient = {1, 1, 1, 1};
float4x4 matWorld;
float4 vParams;
float InvMapSize = 0.0009765625;
texture tShadowMap;
texture tBaseTexture;
texture tDamageTexture;
texture WarFogTexture;

sampler2D BaseSampler = sampler_state {
  Texture = <tBaseTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
};
sampler2D DamageSampler = sampler_state {
  Texture = <tDamageTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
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

struct SKIN_VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float3 Normal : TEXCOORD1;
  float4 Shadow : TEXCOORD2;
  float2 FogUv : TEXCOORD3;
  float Damage : TEXCOORD4;
};

struct SKIN_PS_INPUT {
  float2 Uv : TEXCOORD0;
  float3 Normal : TEXCOORD1;
  float4 Shadow : TEXCOORD2;
  float2 FogUv : TEXCOORD3;
  float Damage : TEXCOORD4;
};

struct SHADOW_VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float Depth : TEXCOORD1;
};

// The object-space placement of a vertex of the frame: the world position and normal, the damage.
void PlaceVertex(float4 position, float3 normal, out float4 world, out float3 worldNormal, out float damage) {
  float4 frame = arrFrames[(int)(position.w - vParams.x)];
  float4x4 bone = arrBones[(int)frame.x];
  float4 local = float4(position.xyz * frame.z, 1);
  world = mul(mul(local, bone), matWorld);
  worldNormal = mul(mul(normal, (float3x3)bone), (float3x3)matWorld);
  damage = frame.y;
}

// The same from the instance record: bone x world in four rows whose w are the damages of frames
// 0..3, the visibilities, the first frame.
void PlaceInstanceVertex(float4 position, float3 normal, float4 row0, float4 row1, float4 row2, float4 row3,
                         float4 visible, float firstFrame, out float4 world, out float3 worldNormal,
                         out float damage) {
  int slot = (int)(position.w - firstFrame);
  float4 damages = float4(row0.w, row1.w, row2.w, row3.w);
  float4 pick = float4(slot == 0, slot == 1, slot == 2, slot == 3);
  float4x4 placed = float4x4(float4(row0.xyz, 0), float4(row1.xyz, 0), float4(row2.xyz, 0), float4(row3.xyz, 1));
  float4 local = float4(position.xyz * dot(visible, pick), 1);
  world = mul(local, placed);
  worldNormal = mul(normal, (float3x3)placed);
  damage = dot(damages, pick);
}

SKIN_VS_OUTPUT FinishVertex(float4 world, float3 normal, float2 uv, float damage) {
  SKIN_VS_OUTPUT o;
  o.Position = mul(world, matViewProj);
  o.Uv = uv;
  o.Normal = normal;
  o.Shadow = mul(world, matShadowTexProj);
  o.FogUv = world.xz * InvMapSize + 0.5;
  o.Damage = damage;
  return o;
}

SKIN_VS_OUTPUT DrawVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
  float4 world;
  float3 worldNormal;
  float damage;
  PlaceVertex(position, normal, world, worldNormal, damage);
  return FinishVertex(world, worldNormal, uv, damage);
}

SKIN_VS_OUTPUT DrawInstVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0,
                          float4 row0 : TEXCOORD1, float4 row1 : TEXCOORD2, float4 row2 : TEXCOORD3,
                          float4 row3 : TEXCOORD4, float4 visible : TEXCOORD5, float firstFrame : TEXCOORD6) {
  float4 world;
  float3 worldNormal;
  float damage;
  PlaceInstanceVertex(position, normal, row0, row1, row2, row3, visible, firstFrame, world, worldNormal, damage);
  return FinishVertex(world, worldNormal, uv, damage);
}

float4 DrawPS(SKIN_PS_INPUT i) : COLOR {
  float4 base = tex2D(BaseSampler, i.Uv);
  float4 damaged = tex2D(DamageSampler, i.Uv);
  float4 surface = lerp(base, damaged, saturate(i.Damage));
  float2 shadowUv = i.Shadow.xy / i.Shadow.w;
  float lit = (tex2D(ShadowSampler, shadowUv).x + vEyePos.w < i.Shadow.z / i.Shadow.w) ? vLightDir.w : 1.0;
  float diffuse = saturate(dot(normalize(i.Normal), -vLightDir.xyz)) * lit;
  float3 light = cLightAmbient.rgb * cMatAmbient.rgb + cLightDiffuse.rgb * cMatDiffuse.rgb * diffuse;
  float fog = Fogged(tex2D(FogSampler, i.FogUv).b);
  return float4(surface.rgb * light * fog, surface.a * cMatDiffuse.a);
}

SHADOW_VS_OUTPUT FinishShadow(float4 world, float2 uv) {
  SHADOW_VS_OUTPUT o;
  o.Position = mul(world, matLightViewProj);
  o.Uv = uv;
  o.Depth = o.Position.z / o.Position.w;
  return o;
}

SHADOW_VS_OUTPUT ShadowVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
  float4 world;
  float3 worldNormal;
  float damage;
  PlaceVertex(position, normal, world, worldNormal, damage);
  return FinishShadow(world, uv);
}

SHADOW_VS_OUTPUT ShadowInstVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0,
                              float4 row0 : TEXCOORD1, float4 row1 : TEXCOORD2, float4 row2 : TEXCOORD3,
                              float4 row3 : TEXCOORD4, float4 visible : TEXCOORD5, float firstFrame : TEXCOORD6) {
  float4 world;
  float3 worldNormal;
  float damage;
  PlaceInstanceVertex(position, normal, row0, row1, row2, row3, visible, firstFrame, world, worldNormal, damage);
  return FinishShadow(world, uv);
}

// The base texture's alpha cuts the shadow as it cuts the surface.
float4 ShadowPS(float2 uv : TEXCOORD0, float depth : TEXCOORD1) : COLOR {
  clip(tex2D(BaseSampler, uv).a - 0.5);
  return float4(depth, depth, depth, 1);
}

technique TechShadow {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_3_0 ShadowVS();
    PixelShader = compile ps_3_0 ShadowPS();
  }
}

technique TechDraw {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    CullMode = CCW;
    AlphaBlendEnable = false;
    VertexShader = compile vs_3_0 DrawVS();
    PixelShader = compile ps_3_0 DrawPS();
  }
}

technique TechShadowInst {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_3_0 ShadowInstVS();
    PixelShader = compile ps_3_0 ShadowPS();
  }
}

technique TechDrawInst {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    CullMode = CCW;
    AlphaBlendEnable = false;
    VertexShader = compile vs_3_0 DrawInstVS();
    PixelShader = compile ps_3_0 DrawPS();
  }
}
