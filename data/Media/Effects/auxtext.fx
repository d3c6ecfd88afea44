// Text: glyph quads in screen pixels, the font texture's alpha as coverage, tinted by the vertex
// colour. Drawn last in the frame, at the depth of the window it belongs to: tested against the depth
// the GUI wrote, so the captions and labels of a window behind another stay hidden by it as the window
// is; text at depth 0 (the screen logs, the build label) stays in front. Depth is not written.
float4 TLParameters;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport
texture tFontTexture;
sampler2D FontSampler = sampler_state {
  Texture = <tFontTexture>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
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
  return tex2D(FontSampler, uv) * color;
}

technique Text {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
  }
}
