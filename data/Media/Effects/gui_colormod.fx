// GUI textures tinted by the vertex colour (the masked progress bars): texture times vertex colour,
// alpha included. The vertices are screen pixels; z is the window's depth.
float4 TLParameters;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport
texture tTexture;
sampler2D TextureSampler = sampler_state {
  Texture = <tTexture>;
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
  return tex2D(TextureSampler, uv) * color;
}

technique TextureColorModulate {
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
