#pragma once
// Include in the source that holds a class's ZR_SERIALIZATION_EXPORT_IMPLEMENT, so that its
// serializers are instantiated for the save-file archives. Such sources register themselves at
// start-up: keep them linked (an object library or an explicit reference).
#include "framework/serialization/CSaveIArchive.h"
#include "framework/serialization/CSaveOArchive.h"
#include "framework/serialization/ExportKeys.h"
