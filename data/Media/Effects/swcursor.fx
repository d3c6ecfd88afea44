// The software cursor: a unit quad stretched over vPosition (left, top, right, bottom in screen
// pixels), showing the part vTexCoords of the cursor image, drawn over everything.
float4 TLParameters;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport
float4 vPosition;
float4 vTexCoords;
texture tTexture;
sampler2D CursorSampler = sampler_state {
  Texture = <tTexture>;
  MinFilter = Point;
  MagFilter = Point;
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
  float2 screen = lerp(vPosition.xy, vPosition.zw, position.xy);
  o.Position = float4(screen.x * 2.0 * TLParameters.x - 1.0, 1.0 - screen.y * 2.0 * TLParameters.y, 0.0, 1.0);
  o.Uv = lerp(vTexCoords.xy, vTexCoords.zw, uv);
  return o;
}

float4 MainPS(float2 uv : TEXCOORD0) : COLOR {
  return tex2D(CursorSampler, uv);
}

technique Cursor {
  pass P0 {
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
  }
}
