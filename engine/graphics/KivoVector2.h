/*
 * A value type whose operators return new vectors and leave both operands unchanged; Matrix3x3
 * transforms points held in it.
 */
#pragma once
// Two-component float vector.
#include <cmath>

namespace Kivo {

class KivoVector2 {
public:
    float x = 0;
    float y = 0;

    KivoVector2() = default;
    KivoVector2(float vx, float vy) : x(vx), y(vy) { }

    float Dot(const KivoVector2& v) const { return x * v.x + y * v.y; }
    float MagnitudeSquared() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(MagnitudeSquared()); }
    KivoVector2 Normalize() const
    {
        float len = Magnitude();
        // A zero vector comes back unchanged rather than being divided by zero.
        return len == 0 ? *this : KivoVector2(x / len, y / len);
    }
    // A quarter turn: (1, 0) becomes (0, 1).
    KivoVector2 Perp() const { return KivoVector2(-y, x); }

    KivoVector2 operator+(const KivoVector2& v) const { return KivoVector2(x + v.x, y + v.y); }
    KivoVector2 operator-(const KivoVector2& v) const { return KivoVector2(x - v.x, y - v.y); }
    KivoVector2 operator*(float s) const { return KivoVector2(x * s, y * s); }
    KivoVector2 operator/(float s) const { return KivoVector2(x / s, y / s); }
    KivoVector2 operator-() const { return KivoVector2(-x, -y); }
};

} // namespace Kivo
