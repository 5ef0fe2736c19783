#pragma once
// The template keywords of the board: "stripe_area", "pipeline", "cursor" and "discard". The
// game's creator registration calls this once at start-up, after the framework's standard
// creators; a keyword registered twice throws the registry's error.
namespace kx {

void RegisterBoardCreators();

} // namespace kx
