#pragma once
// Script API of the board. Each part is a luabind scope that the game's registration puts in
// its place: the casts open the game group, the board classes follow the game states, the shape
// purge closes the group, and the cursor piece belongs to the progression group.
//
// Shapes are held by shared pointer: a script's shape is owned jointly by its Lua value and by
// every piece it is handed to. Holes, stripes and bonuses are made by scripts and adopted once:
// InsertHole and InsertStripe take a script's own object and refuse one that already has an
// owner; AddShape refuses a shape that already lies in another piece.
#include <luabind/scope.hpp>

namespace kx {

// ConvertToCStripeArea, ConvertToCPipeline, ConvertToCDiscard.
luabind::scope BoardCastLuaScope();
// CShape, CSwitchShape, CFillShape, CPipeline, CHole, CBonus, CDiscard, CStripe, CStripeArea.
luabind::scope BoardLuaScope();
// PurgeShapes().
luabind::scope PurgeShapesLuaScope();
// ConvertToCCursor; CCursor (apart: the progression group places them apart).
luabind::scope CursorCastLuaScope();
luabind::scope CursorLuaScope();

} // namespace kx
