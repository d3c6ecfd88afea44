// Skinned billboards: flat sprites of a model (foliage, crowds) that turn to face the camera. Each
// vertex is a corner of its sprite: the position (w the model's frame index) is the sprite's centre,
// placed like a mesh vertex by its frame's bone and the object's world matrix; the second texture
// coordinate is the corner's offset from the centre in model units (the sprite's size applied), spread
// along the camera's right and up vectors. The size element of the vertex stays for the tools: the
// device has no attribute for it.
// The colour tints the base texture; visibility 0 folds the frame's sprites to a point. The sun
// lights, the shadow map darkens and the war fog hides; in the shadow pass the sprites face the light.
// The instanced techniques read the placement from the per-object record in stream 1 (rows of
// bone x world, the four visibilities, the first frame).
//
// vLightDir: xyz the light direction, w the light left in shadow. vBillBrdUp: w the shadow depth bias.

float4x4 matViewProj;
float4x4 matLightViewProj;
float4x4 matShadowTexProj;
float4 vLightDir = {0, -1, 0, 0.25};
float4 cLightDiffuse = {0.75, 0.75, 0.75, 0};
float4 cLightAmbient = {0.5, 0.5, 0.5, 0};
float4 vBillBrdUp = {0, 1, 0, 0.003};
float3 vBillBrdRight = {1, 0, 0};
float4x4 arrBones[36];
float4 arrFrames[80];
float4 cMatDiffuse = {1, 1, 1, 1};
float4 cMatAmbient = {1, 1, 1, 1};
float4x4 matWorld;
float4 vParams;
float InvMapSize = 0.0009765625;
texture tShadowMap;
texture tBaseTexture;
texture WarFogTexture;

sampler2D BaseSampler = sampler_state {
  Texture = <tBaseTexture>;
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

struct BB_VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float4 Color : TEXCOORD1;
  float4 Shadow : TEXCOORD2;
  float2 FogUv : TEXCOORD3;
};

struct BB_PS_INPUT {
  float2 Uv : TEXCOORD0;
  float4 Color : TEXCOORD1;
  float4 Shadow : TEXCOORD2;
  float2 FogUv : TEXCOORD3;
};

struct SHADOW_VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
  float Depth : TEXCOORD1;
};

// The sprite's centre in the world, and its visibility.
float4 PlaceCentre(float4 position, out float visible) {
  float4 frame = arrFrames[(int)(position.w - vParams.x)];
  float4x4 bone = arrBones[(int)frame.x];
  visible = frame.z;
  return mul(mul(float4(position.xyz, 1), bone), matWorld);
}

float4 PlaceInstanceCentre(float4 position, float4 row0, float4 row1, float4 row2, float4 row3, float4 visibility,
                           float firstFrame, out float visible) {
  int slot = (int)(position.w - firstFrame);
  float4 pick = float4(slot == 0, slot == 1, slot == 2, slot == 3);
  float4x4 placed = float4x4(float4(row0.xyz, 0), float4(row1.xyz, 0), float4(row2.xyz, 0), float4(row3.xyz, 1));
  visible = dot(visibility, pick);
  return mul(float4(position.xyz, 1), placed);
}

// The corner of the sprite around its centre, folded away when hidden.
float4 SpreadCorner(float4 centre, float2 corner, float visible) {
  float3 offset = (vBillBrdRight * corner.x + vBillBrdUp.xyz * corner.y) * visible;
  return float4(centre.xyz + offset, 1);
}

BB_VS_OUTPUT FinishVertex(float4 world, float2 uv, float4 color) {
  BB_VS_OUTPUT o;
  o.Position = mul(world, matViewProj);
  o.Uv = uv;
  o.Color = color;
  o.Shadow = mul(world, matShadowTexProj);
  o.FogUv = world.xz * InvMapSize + 0.5;
  return o;
}

BB_VS_OUTPUT DrawVS(float4 position : POSITION, float3 normal : NORMAL, float4 color : COLOR0,
                    float2 uv : TEXCOORD0, float2 corner : TEXCOORD1) {
  float visible;
  float4 centre = PlaceCentre(position, visible);
  return FinishVertex(SpreadCorner(centre, corner, visible), uv, color);
}

BB_VS_OUTPUT DrawInstVS(float4 position : POSITION, float3 normal : NORMAL, float4 color : COLOR0, float2 uv : TEXCOORD0, float2 corner : TEXCOORD1,
                        float4 row0 : TEXCOORD2, float4 row1 : TEXCOORD3, float4 row2 : TEXCOORD4,
                        float4 row3 : TEXCOORD5, float4 visibility : TEXCOORD6, float firstFrame : TEXCOORD7) {
  float visible;
  float4 centre = PlaceInstanceCentre(position, row0, row1, row2, row3, visibility, firstFrame, visible);
  return FinishVertex(SpreadCorner(centre, corner, visible), uv, color);
}

float4 DrawPS(BB_PS_INPUT i) : COLOR {
  float4 base = tex2D(BaseSampler, i.Uv) * i.Color;
  float2 shadowUv = i.Shadow.xy / i.Shadow.w;
  float lit = (tex2D(ShadowSampler, shadowUv).x + vBillBrdUp.w < i.Shadow.z / i.Shadow.w) ? vLightDir.w : 1.0;
  float3 light = cLightAmbient.rgb * cMatAmbient.rgb + cLightDiffuse.rgb * cMatDiffuse.rgb * lit;
  float fog = Fogged(tex2D(FogSampler, i.FogUv).b);
  clip(base.a - 0.5);
  return float4(base.rgb * light * fog, base.a * cMatDiffuse.a);
}

SHADOW_VS_OUTPUT FinishShadow(float4 world, float2 uv) {
  SHADOW_VS_OUTPUT o;
  o.Position = mul(world, matLightViewProj);
  o.Uv = uv;
  o.Depth = o.Position.z / o.Position.w;
  return o;
}

SHADOW_VS_OUTPUT ShadowVS(float4 position : POSITION, float3 normal : NORMAL, float4 color : COLOR0, float2 uv : TEXCOORD0, float2 corner : TEXCOORD1) {
  float visible;
  float4 centre = PlaceCentre(position, visible);
  return FinishShadow(SpreadCorner(centre, corner, visible), uv);
}

SHADOW_VS_OUTPUT ShadowInstVS(float4 position : POSITION, float3 normal : NORMAL, float4 color : COLOR0, float2 uv : TEXCOORD0, float2 corner : TEXCOORD1,
                              float4 row0 : TEXCOORD2, float4 row1 : TEXCOORD3, float4 row2 : TEXCOORD4,
                              float4 row3 : TEXCOORD5, float4 visibility : TEXCOORD6, float firstFrame : TEXCOORD7) {
  float visible;
  float4 centre = PlaceInstanceCentre(position, row0, row1, row2, row3, visibility, firstFrame, visible);
  return FinishShadow(SpreadCorner(centre, corner, visible), uv);
}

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
    CullMode = None;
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
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_3_0 DrawInstVS();
    PixelShader = compile ps_3_0 DrawPS();
  }
}
