// Parameters of every kind the renderer reflects, and two techniques.
float3 Lights[4];
float4x4 World;
int2 Cell = {3, -4};
float4 Tint = {1, 1, 1, 1};
float2 Offset;
float Fade[3] = {0.25, 0.5, 0.75};
float Scale = 2.0;
int Counts[2];
bool Flags[3];
bool Enabled = true;
float4x3 Bones[2];
float2x2 Turn;
float4x4 Palette[2];
texture Tex;
textureCUBE Sky;
texture3D Fog;
string Title = "reflected";
sampler Samp = sampler_state { Texture = <Tex>; };
struct Light { float3 Direction; float4 Color; };
Light Sun;

float4 ReflectVS(float4 p : POSITION) : POSITION {
  float4 q = mul(p, World) + mul(p, Palette[1]);
  if (Enabled && Flags[2]) q.xyz += mul(p, Bones[1]) + Lights[2] * Scale * Fade[1] + Sun.Direction;
  q.xy += mul(Offset, Turn) + Cell + Counts[1];
  return q;
}

float4 ReflectPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Samp, uv) * Tint * Sun.Color; }

technique Main {
  pass P0 {
    VertexShader = compile vs_3_0 ReflectVS();
    PixelShader = compile ps_3_0 ReflectPS();
  }
}

technique Alternate {
  pass A { ZEnable = false; }
  pass B { ZEnable = true; }
}
