#pragma once
// How the engine's value types appear in save files: each is an untracked object of its own
// class whose members follow in the order below.
#include "engine/graphics/Color.h"
#include "engine/graphics/KivoVector2.h"
#include "engine/graphics/TRect.h"

namespace boost {
namespace serialization {

template <class Archive> void serialize(Archive& ar, Kivo::Color& c, unsigned)
{
    ar& c.mAlpha& c.mRed& c.mGreen& c.mBlue;
}

template <class Archive, class T> void serialize(Archive& ar, Kivo::TRect<T>& r, unsigned)
{
    ar& r.mX& r.mY& r.mWidth& r.mHeight;
}

template <class Archive> void serialize(Archive& ar, Kivo::KivoVector2& v, unsigned)
{
    ar& v.x& v.y;
}

} // namespace serialization
} // namespace boost
