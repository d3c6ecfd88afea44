// Parameters of every kind the renderer reflects, and states of every kind a pass sets.
float4x4 World;
row_major float4x3 Bones[2];
float3 Lights[4];
int2 Cell = {3, -4};
bool Enabled = true;
float Scale : register(c10) = 2.5;
float Fade[3] = {0.25, 0.5, 0.75};
string Title = "reflected";
texture Tex;
textureCUBE Sky;
sampler Samp = sampler_state { Texture = (Tex); AddressU = Wrap; MaxAnisotropy = 4; };
struct Light { float3 Direction; float4 Color; };
Light Sun;
static const float Hidden = 1.0;
int RefValue = 128;
float4 FogTint = {1, 0, 0, 1};

float4 VS(float4 p : POSITION) : POSITION {
  float4 q = mul(p, World);
  if (Enabled) q.xyz += mul(p, Bones[1]) + Lights[2] * Scale * Fade[1] * Hidden + Sun.Direction;
  q.x += Cell.y;
  return q;
}

float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Samp, uv) * Sun.Color; }

technique First < string Group = "main"; > {
  pass P0 < int Order = 1; > {
    ZWriteEnable = FALSE;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    ColorWriteEnable = Red | Green | Blue;
    AlphaRef = <RefValue>;
    FogColor = <FogTint>;
    FogStart = 0.5;
    ColorOp[1] = Modulate;
    MinFilter[2] = Linear;
    Texture[3] = <Sky>;
    WorldTransform[1] = <World>;
    VertexShaderConstantF[20] = {1, 2, 3, 4, 5};
    VertexShader = compile vs_3_0 VS();
    PixelShader = compile ps_3_0 PS();
  }
}

technique Second {
  pass { PixelShader = NULL; VertexShader = NULL; Lighting = true; }
  pass Two { Sampler[5] = <Samp>; }
}
