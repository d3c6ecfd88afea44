// Shared by the test effects: a constant and the screen transform.
#define GLOW_STRENGTH 0.5

float4x4 WorldViewProj : WORLDVIEWPROJECTION;
