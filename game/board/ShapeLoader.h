#pragma once
// The shape catalogue "properties\shapes.xml": for every shape id the resource names of its
// picture, of the hole cut for it, of the border painted round a filled hole and of the mask
// that cuts and flashes the hole. Loaded once when the main data loads; holes and stripes read
// it while they draw.
#include <string>

namespace kx {

// Reads the catalogue. The first row of an id wins; rows of id -1 are skipped; a damaged file
// is reported (caption "Message") and what was read before stays.
void ShapeLoader_LoadShapes();
// The same from another file (tests, tools).
void ShapeLoader_LoadShapesFrom(const std::string& fileName);
// The resource name of that picture of the id; empty for an id the catalogue lacks. Before the
// catalogue is loaded each says "Call ShapeLoader_LoadShapes first!" and gives the empty name.
std::string ShapeLoader_GetImage(int id);
std::string ShapeLoader_GetHole(int id);
std::string ShapeLoader_GetBorder(int id);
std::string ShapeLoader_GetMask(int id);
// Forgets the catalogue (tests).
void ShapeLoader_Reset();

} // namespace kx
