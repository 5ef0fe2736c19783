#pragma once
// Row-major 3x3 float matrix acting on column vectors (x, y, 1).
#include "engine/graphics/KivoVector2.h"
#include "engine/graphics/KivoVector3.h"

namespace Kivo {

class Matrix3x3 {
public:
    float m[3][3];

    Matrix3x3() { LoadIdentity(); }
    explicit Matrix3x3(bool init)
    {
        if (init)
            LoadIdentity();
    }

    void LoadIdentity();
    void Assign(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);

    Matrix3x3 Multiply(const Matrix3x3& other) const; // this * other
    Matrix3x3 operator*(const Matrix3x3& other) const { return Multiply(other); }

    KivoVector2 TransformPoint(const KivoVector2& p) const;
    KivoVector3 TransformPoint(const KivoVector3& p) const;

    // Each applies after what the matrix already holds (E * this).
    void Translate(float tx, float ty);
    void Rotate(float angle);
    void Scale(float sx, float sy);
};

} // namespace Kivo
