// GUI rectangles and outlines in their vertex colour alone. The vertices are screen pixels; z is the
// window's depth (nearer windows have smaller values), so overlapping windows sort in the depth buffer
// whatever order their batches are drawn in.
float4 TLParameters;  // 1/width, 1/height, (width-1)/width, (height-1)/height of the viewport

struct VS_OUTPUT {
  float4 Position : POSITION;
  float4 Color : COLOR0;
};

VS_OUTPUT MainVS(float3 position : POSITION, float4 color : COLOR0) {
  VS_OUTPUT o;
  // Screen pixels to clip space: x from 0..width to -1..1, y from 0..height to 1..-1.
  o.Position = float4(position.x * 2.0 * TLParameters.x - 1.0, 1.0 - position.y * 2.0 * TLParameters.y,
                      position.z, 1.0);
  o.Color = color;
  return o;
}

float4 MainPS(float4 color : COLOR0) : COLOR {
  return color;
}

technique VertexColor {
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
