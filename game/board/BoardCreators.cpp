/*
 * Registers the board's four template keywords with the framework's creator registry, each paired
 * with CreateWidget for its widget type, so a template naming a keyword builds that widget.
 */
#include "game/board/BoardCreators.h"

#include "game/board/CCursor.h"
#include "game/board/CDiscard.h"
#include "game/board/CPipeline.h"
#include "game/board/CStripeArea.h"

#include "framework/gui/CCreatorRegistry.h"

namespace kx {

void RegisterBoardCreators()
{
    using zr::gui::CreateWidget;
    zr::gui::CCreatorRegistry& registry = zr::gui::CCreatorRegistry::Instance();
    registry.Register(&CreateWidget<CStripeArea>, "stripe_area");
    registry.Register(&CreateWidget<CPipeline>, "pipeline");
    registry.Register(&CreateWidget<CCursor>, "cursor");
    registry.Register(&CreateWidget<CDiscard>, "discard");
}

} // namespace kx
