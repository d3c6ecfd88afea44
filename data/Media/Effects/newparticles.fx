// Particles: camera-facing quads made in the vertex shader. The four vertices of a particle all carry
// its centre, colour and, in the texture coordinate, (corner number 0..3, image, size, angle); the
// corner is spread along the camera's right and up vectors, turned by the angle, so the CPU writes
// nothing that depends on the camera. Image 0 is the whole texture, image n the n-th of a strip of
// four side by side.
//
// vParams: x, y the device's source and destination blend factors of the buffer's technique
// (destination "one" adds, "inverse source alpha" lays over), z, w the constants 20 and 21. The pass
// blends premultiplied colour, so one pass serves both: adding writes no coverage. The war fog dims
// what the player cannot see to half its light, as it does the models and the ground.
float4x4 matViewProj;
float4 vBillBrdUp = {0, 1, 0, 0};
float4 vBillBrdRight = {1, 0, 0, 0};
float4 vParams = {5, 6, 20, 21};
float InvMapSize = 0;
texture tPartTex;
texture WarFogTexture;

sampler2D PartSampler = sampler_state {
  Texture = <tPartTex>;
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
  float2 FogUv : TEXCOORD1;
};

VS_OUTPUT PartVS(float3 centre : POSITION, float4 color : COLOR0, float4 data : TEXCOORD0) {
  VS_OUTPUT o;
  // Corners 0..3: (-1, -1), (-1, 1), (1, 1), (1, -1).
  float cx = step(1.5, data.x) * 2.0 - 1.0;
  float cy = (step(0.5, data.x) - step(2.5, data.x)) * 2.0 - 1.0;
  float s = sin(data.w);
  float c = cos(data.w);
  float half = data.z * 0.5;
  float ox = (cx * c - cy * s) * half;
  float oy = (cx * s + cy * c) * half;
  float3 world = centre + vBillBrdRight.xyz * ox + vBillBrdUp.xyz * oy;
  o.Position = mul(float4(world, 1), matViewProj);
  o.Color = color;
  float u = (cx + 1.0) * 0.5;
  float v = (1.0 - cy) * 0.5;
  float strip = step(0.5, data.y);
  o.Uv = float2(lerp(u, (data.y - 1.0 + u) * 0.25, strip), v);
  o.FogUv = world.xz * InvMapSize + 0.5;
  return o;
}

// Unseen, half the light: smoke and fire in the war fog are dimmed as the ground under them is, not
// put out (a fire nobody sees would otherwise be a black blot, its flames gone).
float Fogged(float seen) { return 0.5 + 0.5 * seen; }

float4 PartPS(float4 color : COLOR0, float2 uv : TEXCOORD0, float2 fogUv : TEXCOORD1) : COLOR {
  float4 texel = tex2D(PartSampler, uv) * color;
  float fog = Fogged(tex2D(FogSampler, fogUv).b);
  // Destination factor "one" (device code 2): the particle adds its light.
  float adds = 1.0 - step(0.5, abs(vParams.y - 2.0));
  return float4(texel.rgb * texel.a * fog, texel.a * (1.0 - adds));
}

technique Particles {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    CullMode = None;
    Lighting = false;
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 PartVS();
    PixelShader = compile ps_2_0 PartPS();
  }
}
