// GUI pattern lines (dashed and dotted lines, map markings): the line-pattern texture holds one
// pattern per band of 4 texel rows; u runs along the line and repeats the pattern once per texture
// width of screen pixels, v picks the band's middle row. The pattern's texels are the coverage and
// the vertex colour gives the hue: colour times texel, alpha included. Point sampling keeps the
// pattern's edges sharp and never mixes a band with its neighbour.
float4 TLParameters;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport
texture tTexture;
sampler2D PatternSampler = sampler_state {
  Texture = <tTexture>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Clamp;
};

struct VS_OUTPUT {
  float4 Position : POSITION;
  float4 Color : COLOR0;
  float2 Uv : TEXCOORD0;
};

VS_OUTPUT MainVS(float3 position : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0) {
  VS_OUTPUT o;
  o.Position = float4(position.x * 2.0 * TLParameters.x - 1.0, 1.0 - position.y * 2.0 * TLParameters.y,
                      position.z, 1.0);
  o.Color = color;
  o.Uv = uv;
  return o;
}

float4 MainPS(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR {
  return tex2D(PatternSampler, uv) * color;
}

technique PatternLine {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
  }
}
