#pragma once
// Three-component float vector, for the full product of a 3x3 matrix.

namespace Kivo {

class KivoVector3 {
public:
    float x = 0;
    float y = 0;
    float z = 0;

    KivoVector3() = default;
    KivoVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) { }
};

} // namespace Kivo
