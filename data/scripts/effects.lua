-- Board effects: short particle shows laid over a window of the board. Each effect lives in a
-- particle widget of its own, which leaves its window by itself once its particles are gone, so
-- the callers start effects and forget them. Coordinates are those of the window.
--
-- fx_set_lua(machine) must be called once (from "init") before fx_sparkles or fx_shape_flight:
-- their emitters call back into this machine. It also lists their functions with the machine as
-- the ones an emitter read back from a save may call (a save names them; it never holds code).
--
-- Tinted or fading particles keep their scale at 1: the software renderer stretches pictures
-- without their colour.

fx_lua = nil
fx_layer = 10                  -- above the board pieces, below the cursor's shape
fx_points_font = "FONT_MENU"
fx_spark_image = "IMAGE_FX_SPARK"
fx_star_image = "IMAGE_FX_STAR"
fx_count = 0
-- Where shapes fly to: the amulet place, over the score.
fx_amulet_x = 670
fx_amulet_y = 54

local TURN = 6.2831853

function fx_set_lua(machine)
	fx_lua = machine
	machine:RegisterSavedFunction("fx_emit_star")
	machine:RegisterSavedFunction("fx_emit_trail")
end

-- An action that runs from start to finish (milliseconds after its node starts).
local function fx_timed(action, start, finish)
	action:StartActionTime(start)
	action:EndActionTime(finish)
	return action
end

local function fx_point(x, y)
	return CFloatVector(x, y)
end

local function fx_widget()
	fx_count = fx_count + 1
	return CParticleWidget("fx_" .. fx_count, fx_layer)
end

local function fx_show(window, widget)
	widget:Start()
	window:AddWidget(widget)
	return widget
end

-- A ring of sparks bursting out of (x, y) in the colour given: the shape dropping into its hole.
function fx_burst(window, x, y, color)
	local widget = fx_widget()
	local root = CParticleNode()
	root:SetLifetime(2000)
	root:AddAction(CDieOnChildDiesAction())
	local count = 18
	for i = 1, count do
		local angle = i * TURN / count + math.random() * 0.3
		local reach = 35 + math.random() * 35
		local spark = CParticleNode()
		spark:SetImage(fx_spark_image)
		spark:SetColor(color)
		spark:SetPosition(fx_point(x, y))
		spark:AddAction(fx_timed(CLineMoveAction(fx_point(x, y),
			fx_point(x + math.cos(angle) * reach, y + math.sin(angle) * reach)), 0, 450))
		spark:AddAction(fx_timed(CFadeAction(255, 0), 150, 500))
		spark:SetLifetime(500)
		root:InsertParticle(spark)
	end
	widget:AddParticleNode(root)
	return fx_show(window, widget)
end

-- The points won, rising from (x, y) and fading.
function fx_points(window, x, y, points)
	local widget = fx_widget()
	local text = CTextParticleNode("+" .. points, fx_points_font)
	text:SetDrawMode(false)
	text:SetColor(CColor(255, 222, 110, 255))
	text:SetPosition(fx_point(x, y))
	text:AddAction(fx_timed(CLineMoveAction(fx_point(x, y), fx_point(x, y - 50)), 0, 900))
	text:AddAction(fx_timed(CFadeAction(255, 0), 500, 900))
	text:SetLifetime(900)
	widget:AddParticleNode(text)
	return fx_show(window, widget)
end

-- Stars twinkling within radius of (x, y) for time milliseconds: a bonus. The radius travels to
-- the emitter as its parameter.
function fx_sparkles(window, x, y, radius, time)
	local widget = fx_widget()
	local root = CParticleNode(CLuaParamStringEmitter(fx_lua, "fx_emit_star", tostring(radius), 80), false)
	root:SetPosition(fx_point(x, y))
	root:SetLifetime(time)
	widget:AddParticleNode(root)
	return fx_show(window, widget)
end

function fx_emit_star(node, radius)
	-- The last stars are let out early enough to twinkle to their end.
	if node:GetLifeCounter() + 600 > node:GetLifetime() then
		return
	end
	local centre = node:GetPosition()
	local angle = math.random() * TURN
	local distance = math.random() * (tonumber(radius) or 0) -- the parameter may come from a save
	local star = CParticleNode()
	star:SetImage(fx_star_image)
	star:SetColor(CColor(255, 240, 170, 0))
	star:SetPosition(fx_point(centre.x + math.cos(angle) * distance, centre.y + math.sin(angle) * distance))
	star:AddAction(fx_timed(CCycleFadeAction(0, 255), 0, 600))
	star:AddAction(CRotateAction(2.5))
	star:SetLifetime(600)
	node:InsertParticle(star)
end

-- The shape (id, colour) leaving (x0, y0) on an arc to (x1, y1), shrinking, with a trail of
-- sparks: a shape on its way to the amulet place.
function fx_shape_flight(window, shape, color, x0, y0, x1, y1)
	local widget = fx_widget()
	local flyer = CShapeParticleNode(CLuaEmitter(fx_lua, "fx_emit_trail", 30), shape, color, false)
	flyer:SetDrawMode(false)
	flyer:SetPosition(fx_point(x0, y0))
	local lift = 140
	flyer:AddAction(fx_timed(CBezierMoveAction(fx_point(x0, y0), fx_point(x0, y0 - lift),
		fx_point(x1, y1 - lift), fx_point(x1, y1)), 0, 1000))
	flyer:AddAction(fx_timed(CScaleAction(1, 0.45), 0, 1000))
	flyer:SetLifetime(1000)
	widget:AddParticleNode(flyer)
	return fx_show(window, widget)
end

function fx_emit_trail(node)
	local spark = CParticleNode()
	spark:SetImage(fx_spark_image)
	spark:SetColor(CColor(255, 230, 160, 200))
	spark:SetPosition(node:GetPrevPosition())
	spark:AddAction(fx_timed(CFadeAction(200, 0), 0, 300))
	spark:SetLifetime(300)
	node:InsertParticle(spark)
end

-- A shape went into its hole (both lying in window): a burst in the shape's colour and the
-- points won; with a bonus, sparkles over the hole and the shape flying on to the amulet place.
function fx_on_insert(window, hole, shape, bonus, points)
	local corner = hole:GetAbsPos() - window:GetAbsPos()
	local rect = hole:GetRect()
	local x = corner.x + rect.mWidth / 2
	local y = corner.y + rect.mHeight / 2
	local color = shape:GetShapeColor()
	fx_burst(window, x, y, color)
	fx_points(window, x, y - rect.mHeight / 2, points)
	if bonus then
		fx_sparkles(window, x, y, rect.mWidth / 2, 1200)
		fx_shape_flight(window, shape:GetShapeID(), color, x, y, fx_amulet_x, fx_amulet_y)
	end
end
