#pragma once
// Translations, rotations and scalings collected for one image draw. The transform stays in a
// simple form (pre-translation, one rotation or one scale, post-translation) for as long as it
// can, so the drawing context can pick a cheap draw; otherwise it falls back to a full matrix.
#include "engine/graphics/Matrix3x3.h"

namespace Kivo {

class ImageTransform {
public:
    Matrix3x3 mMatrix{false};
    bool mStale = true;
    bool mMatrixMode = false;
    bool mRotated = false;
    bool mScaled = false;
    float mPreTransX = 0, mPreTransY = 0;
    float mPostTransX = 0, mPostTransY = 0;
    float mScaleX = 1, mScaleY = 1;
    float mAngle = 0;

    ImageTransform() { Reset(); }

    void Reset();
    void Translate(float tx, float ty);
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void UpdateMatrix();
    const Matrix3x3& GetMatrix();
    void SwitchToMatrix();
};

} // namespace Kivo
