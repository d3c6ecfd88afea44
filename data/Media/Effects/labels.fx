// Labels: textured quads that face the camera, such as the circles that mark an order's target. Each
// vertex is a corner of its quad: the position is the label's point in the world, the first texture
// coordinate the corner's offset, spread along the camera's right and up vectors, the second the
// texel. The texture is blended by its own alpha and drawn over the ground it marks.
float4x4 mViewProj;
float4 vBillBrdRight = {1, 0, 0, 0};
float4 vBillBrdUp = {0, 1, 0, 0};
float4 vEyePos = {0, 0, 0, 1};
texture tTexture;
sampler2D LabelSampler = sampler_state {
  Texture = <tTexture>;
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

VS_OUTPUT LabelVS(float3 position : POSITION, float2 offset : TEXCOORD0, float2 uv : TEXCOORD1) {
  VS_OUTPUT o;
  float3 corner = position + vBillBrdRight.xyz * offset.x + vBillBrdUp.xyz * offset.y;
  o.Position = mul(float4(corner, 1), mViewProj);
  o.Uv = uv;
  return o;
}

float4 LabelPS(float2 uv : TEXCOORD0) : COLOR {
  return tex2D(LabelSampler, uv);
}

technique Label {
  pass P0 {
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    CullMode = None;
    Lighting = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 LabelVS();
    PixelShader = compile ps_2_0 LabelPS();
  }
}
