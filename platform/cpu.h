// What the processor offers beyond the build's baseline, asked once: code
// with wider steps takes them only where they run.
#pragma once

// Whether the processor runs AVX2 instructions (false on other families).
bool PLT_CpuHasAvx2();
