/*
 * Arithmetic for the row-major matrix: products, point transforms, and translate, rotate and scale
 * steps. Each step builds an elementary matrix and multiplies it on the left of the current one.
 */
#include "engine/graphics/Matrix3x3.h"

#include <cmath>

namespace Kivo {

void Matrix3x3::LoadIdentity()
{
    Assign(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

void Matrix3x3::Assign(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
{
    m[0][0] = m00;
    m[0][1] = m01;
    m[0][2] = m02;
    m[1][0] = m10;
    m[1][1] = m11;
    m[1][2] = m12;
    m[2][0] = m20;
    m[2][1] = m21;
    m[2][2] = m22;
}

Matrix3x3 Matrix3x3::Multiply(const Matrix3x3& o) const
{
    // Left uninitialised because the loop writes every entry.
    Matrix3x3 r(false);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            float sum = m[row][0] * o.m[0][col];
            sum += m[row][1] * o.m[1][col];
            sum += m[row][2] * o.m[2][col];
            r.m[row][col] = sum;
        }
    return r;
}

KivoVector2 Matrix3x3::TransformPoint(const KivoVector2& p) const
{
    // Treats the point as (x, y, 1) and ignores the bottom row.
    return KivoVector2(m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]);
}

KivoVector3 Matrix3x3::TransformPoint(const KivoVector3& p) const
{
    return KivoVector3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                       m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z);
}

void Matrix3x3::Translate(float tx, float ty)
{
    // Multiplying on the left makes the translation apply after the existing transform:
    // translating a scale-by-2 matrix by (3, 0) maps (1, 0) to (5, 0).
    Matrix3x3 e;
    e.m[0][2] = tx;
    e.m[1][2] = ty;
    *this = e.Multiply(*this);
}

void Matrix3x3::Rotate(float angle)
{
    float c = float(std::cos(double(angle)));
    float s = float(std::sin(double(angle)));
    Matrix3x3 e;
    // For angle pi/2, c is 0 and s is 1, so (1, 0) maps to (0, -1).
    e.m[0][0] = c;
    e.m[0][1] = s;
    e.m[1][0] = -s;
    e.m[1][1] = c;
    *this = e.Multiply(*this);
}

void Matrix3x3::Scale(float sx, float sy)
{
    Matrix3x3 e;
    e.m[0][0] = sx;
    e.m[1][1] = sy;
    *this = e.Multiply(*this);
}

} // namespace Kivo
