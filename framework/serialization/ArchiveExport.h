#pragma once
// Include in the source that holds a class's ZR_SERIALIZATION_EXPORT_IMPLEMENT, so that its
// serializers are instantiated for the save-file archives. Such sources register themselves at
// start-up: keep them linked (an object library or an explicit reference).
#include "framework/serialization/CSaveIArchive.h"
#include "framework/serialization/CSaveOArchive.h"
#include "framework/serialization/ExportKeys.h"

namespace zr {
namespace serialization {

// A pointer that does not own what it names (a parent link, a back link): written as any
// pointer; read so that an object the file brings in through it is still owned (see
// CSaveIArchive::LoadReference).
template <class Archive, class T> void SerializeReference(Archive& ar, T*& p)
{
    if constexpr (Archive::is_loading::value)
        ar.LoadReference(p);
    else
        ar << p;
}

} // namespace serialization
} // namespace zr
