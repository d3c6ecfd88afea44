float4 SharedTint = {1, 0, 0, 1};
