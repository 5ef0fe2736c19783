/*
 * Keeps the transform in its simple form until an operation cannot be expressed there. At that
 * point it bakes the simple form into mMatrix once and applies every later operation to the matrix
 * directly. GetMatrix rebuilds the matrix from the simple fields only while they are stale.
 */
#include "engine/graphics/ImageTransform.h"

namespace Kivo {

// mMatrix is left as it is, but marking it stale makes the next GetMatrix rebuild it as the
// identity.
void ImageTransform::Reset()
{
    mStale = true;
    mMatrixMode = false;
    mRotated = false;
    mScaled = false;
    mPreTransX = mPreTransY = 0;
    mPostTransX = mPostTransY = 0;
    mScaleX = mScaleY = 1;
    mAngle = 0;
}

void ImageTransform::Translate(float tx, float ty)
{
    if (mMatrixMode) {
        mMatrix.Translate(tx, ty);
        return;
    }
    mStale = true;
    // Once a rotation or scale is held, a translation comes after it, so it goes to the
    // post-translation; before that, it goes to the pre-translation.
    if (mRotated || mScaled) {
        mPostTransX += tx;
        mPostTransY += ty;
    } else {
        mPreTransX += tx;
        mPreTransY += ty;
    }
}

void ImageTransform::Rotate(float angle)
{
    if (mMatrixMode) {
        mMatrix.Rotate(angle);
    } else if (mScaled) {
        SwitchToMatrix();
        mMatrix.Rotate(angle);
    } else {
        mAngle += angle;
        mStale = true;
        mRotated = true;
    }
}

void ImageTransform::Scale(float sx, float sy)
{
    bool mirror = sx * mScaleX == -1;
    // A mirror keeps the simple form: sx -1 applied to mScaleX 1 gives mScaleX -1.
    if (!mMatrixMode && !mRotated && mPreTransX == 0 && mPreTransY == 0 && sy >= 0 && (sx >= 0 || mirror)) {
        mScaleX *= sx;
        mScaleY *= sy;
        mStale = true;
        mScaled = true;
        return;
    }
    SwitchToMatrix();
    mMatrix.Scale(sx, sy);
}

void ImageTransform::UpdateMatrix()
{
    if (!mStale)
        return;
    mStale = false;
    mMatrix.LoadIdentity();
    // The pre-translation is zero whenever mScaled is set. Example: scale (2, 3) then translate
    // (5, 0) builds the rows (2, 0, 5) and (0, 3, 0).
    mMatrix.m[0][2] = mPreTransX;
    mMatrix.m[1][2] = mPreTransY;
    if (mScaled) {
        mMatrix.m[0][0] = mScaleX;
        mMatrix.m[1][1] = mScaleY;
    } else if (mRotated) {
        mMatrix.Rotate(mAngle);
    }
    if (mPostTransX != 0 || mPostTransY != 0)
        mMatrix.Translate(mPostTransX, mPostTransY);
}

const Matrix3x3& ImageTransform::GetMatrix()
{
    UpdateMatrix();
    return mMatrix;
}

void ImageTransform::SwitchToMatrix()
{
    if (mMatrixMode)
        return;
    // UpdateMatrix clears mStale, and operations in matrix mode never set it again, so the baked
    // matrix is not later rebuilt over.
    mMatrixMode = true;
    UpdateMatrix();
}

} // namespace Kivo
