// The loading screen's background: one picture cross-faded into the next by vCoeff (0 the first
// alone, 1 the second alone). The vertices are screen pixels; z is the quad's depth.
float4 vInvScreenSize;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport
float vCoeff;
texture tTextureFrom;
texture tTextureTo;
sampler2D FromSampler = sampler_state {
  Texture = <tTextureFrom>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D ToSampler = sampler_state {
  Texture = <tTextureTo>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

struct VS_OUTPUT {
  float4 Position : POSITION;
  float2 Uv : TEXCOORD0;
};

VS_OUTPUT MainVS(float3 position : POSITION, float2 uv : TEXCOORD0) {
  VS_OUTPUT o;
  o.Position = float4(position.x * 2.0 * vInvScreenSize.x - 1.0, 1.0 - position.y * 2.0 * vInvScreenSize.y,
                      position.z, 1.0);
  o.Uv = uv;
  return o;
}

float4 MainPS(float2 uv : TEXCOORD0) : COLOR {
  return lerp(tex2D(FromSampler, uv), tex2D(ToSampler, uv), vCoeff);
}

technique Morph {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
  }
}
