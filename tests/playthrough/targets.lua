-- Helper chunk of the playthrough tests, run in the game's own Lua machine (never shipped as
-- data). The driver sets __pt_root to the root of the widget tree before every update, and asks
-- for click targets and conditions through the functions below.

-- The widget at a path of ids below the root ("main_menu/play"); nil and why when there is none.
function __pt_find(path)
	local widget = __pt_root
	for id in string.gfind(path, "[^/]+") do
		local parent = ConvertToCWidgetComposition(widget)
		if not parent then
			return nil, "nothing holds " .. id .. " in " .. path
		end
		widget = parent:GetWidget(id)
		if not widget then
			return nil, "no " .. id .. " in " .. path
		end
	end
	return widget
end

-- Shown: the widget and every widget holding it are visible.
function __pt_shown(widget)
	while widget do
		if not widget:IsVisible() then
			return false
		end
		widget = widget:GetParent()
	end
	return true
end

-- The centre of the widget on the screen when it is shown; nil and why otherwise.
function __pt_target(path)
	local widget, why = __pt_find(path)
	if not widget then
		return nil, why
	end
	local rect = widget:GetRect()
	if not __pt_shown(widget) or rect.mWidth <= 0 or rect.mHeight <= 0 then
		return nil, path .. " is not shown"
	end
	local at = widget:GetAbsPos()
	return at.x + rect.mWidth / 2, at.y + rect.mHeight / 2
end

-- The board as a player who keeps the rules sees it: the next point to click, or nil and why
-- when there is nothing to do yet. With a shape in hand: the middle of a free hole it fits that
-- lies wholly inside the visible stripe area, or, when no hole anywhere takes it, the discard
-- bin once it is ready. With empty hands: the middle of the first shape lying wholly on the
-- conveyor.
local function __pt_middle(widget)
	local rect = widget:GetRect()
	local at = widget:GetAbsPos()
	return at.x + rect.mWidth / 2, at.y + rect.mHeight / 2
end

local function __pt_free_hole(area, shape)
	local fits, shown = false, nil
	local area_rect = area:GetRect()
	for i = 0, area:EnumStripes() - 1 do
		local stripe = area:GetStripe(i)
		local srect = stripe:GetRect()
		local stripe_shown = srect.mY >= 0 and srect.mY + srect.mHeight <= area_rect.mHeight
		for j = 0, stripe:EnumHoles() - 1 do
			local hole = stripe:GetHole(j)
			if hole:Empty() and not hole:IsMarked() and shape:IsEqualID(hole:GetShapeID()) then
				fits = true
				local r = hole:GetRect()
				if stripe_shown and not shown and r.mX >= 4 and r.mX + r.mWidth <= srect.mWidth - 4 then
					shown = hole
				end
			end
		end
	end
	return fits, shown
end

function __pt_board_click()
	local game = __pt_find("game")
	if not game then
		return nil, "no game screen"
	end
	game = ConvertToCWidgetComposition(game)
	local area = ConvertToCStripeArea(game:GetWidget("stripe_area"))
	local pipeline = ConvertToCPipeline(game:GetWidget("pipeline"))
	local discard = ConvertToCDiscard(game:GetWidget("discard"))
	local cursor = ConvertToCCursor(game:GetWidget("cursor"))
	local shape = cursor:GetShape()
	if shape then
		local fits, hole = __pt_free_hole(area, shape)
		if hole then
			return __pt_middle(hole)
		end
		if fits then
			return nil, "the hole for the shape is out of sight"
		end
		if not discard:IsReady() then
			return nil, "the discard bin is busy"
		end
		return __pt_middle(discard)
	end
	local prect = pipeline:GetRect()
	for i = 0, pipeline:EnumShapes() - 1 do
		local s = pipeline:GetShape(i)
		local r = s:GetRect()
		if r.mX >= 0 and r.mX + r.mWidth <= prect.mWidth then
			return __pt_middle(s)
		end
	end
	return nil, "no shape on the conveyor"
end

-- Whether a stripe of the board has all its holes filled (it leaves after a moment).
function __pt_full_stripe()
	local area = ConvertToCStripeArea(__pt_find("game/stripe_area"))
	for i = 0, (area and area:EnumStripes() or 0) - 1 do
		if area:GetStripe(i):IsFullStripe() then
			return true
		end
	end
	return false
end

-- Whether every stripe on the board has all its holes filled (the last ones are about to leave).
function __pt_all_full()
	local area = ConvertToCStripeArea(__pt_find("game/stripe_area"))
	if not area or area:EnumStripes() == 0 then
		return false
	end
	for i = 0, area:EnumStripes() - 1 do
		if not area:GetStripe(i):IsFullStripe() then
			return false
		end
	end
	return true
end

-- How many holes of the board are still open.
function __pt_open_holes()
	local area = ConvertToCStripeArea(__pt_find("game/stripe_area"))
	local open = 0
	for i = 0, (area and area:EnumStripes() or 0) - 1 do
		local stripe = area:GetStripe(i)
		for j = 0, stripe:EnumHoles() - 1 do
			if stripe:GetHole(j):Empty() then
				open = open + 1
			end
		end
	end
	return open
end

-- The shape the player carries, or nil.
function __pt_held()
	local cursor = ConvertToCCursor(__pt_find("game/cursor"))
	return cursor and cursor:GetShape()
end

-- One more shape of that kind at the end of the conveyor, as a longer sequence would bring it
-- (true, for a step's condition).
function __pt_extra_shape(id)
	ConvertToCPipeline(__pt_find("game/pipeline")):AddShape(CShape(id, CColor(246, 206, 112, 255)))
	return true
end

-- The text of the label at the path.
function __pt_text(path)
	local label = ConvertToCLabelWidget(__pt_find(path))
	return label and label:GetText()
end

-- Values a step keeps for later ones of the same run (true, for a step's condition).
__pt_notes = {}
function __pt_note(name, value)
	__pt_notes[name] = value
	return true
end

-- Whether the button at the path is shown and greyed out (it takes no press).
function __pt_disabled(path)
	local button = ConvertToCButtonWidget(__pt_find(path))
	return button ~= nil and button:GetState() == CButtonWidget.disabled
end

-- The 35 bytes every save archive of the game starts with: the signature's length and text, the
-- library version 3, the sizes of int, long, float and double, and the byte-order probe 1.
__pt_archive_header = "\22\0\0\0serialization::archive\3\4\4\4\8\1\0\0\0"

-- Whether a file of the per-user folder starts with that header.
function __pt_is_archive(name)
	local bytes = read_user_file(name)
	return bytes ~= nil and string.len(bytes) > 35 and string.sub(bytes, 1, 35) == __pt_archive_header
end

-- What a game save must bring back exactly, as plain values: the rules' own state (but their
-- running clock of the wrong-drop sound), the stripe area's pause, and each stripe's place,
-- speed, filled holes and bonuses.
local function __pt_copy(value)
	if type(value) ~= "table" then
		return value
	end
	local copy = {}
	for k, v in pairs(value) do
		copy[k] = __pt_copy(v)
	end
	return copy
end

function __pt_board_snapshot()
	local area = ConvertToCStripeArea(__pt_find("game/stripe_area"))
	if not area then
		return nil
	end
	local rules = __pt_copy(board_saved_state())
	rules.clock = nil
	local snapshot = { rules = rules, paused = area:IsPaused(), stripes = {} }
	for i = 0, area:EnumStripes() - 1 do
		local stripe = area:GetStripe(i)
		local r = stripe:GetRect()
		local filled = ""
		for j = 0, stripe:EnumHoles() - 1 do
			local hole = stripe:GetHole(j)
			local bonus = hole:GetBonus()
			filled = filled .. (hole:Empty() and "o" or "x") .. (bonus and bonus:IsEnabled() and bonus:GetBonusID() or "")
		end
		snapshot.stripes[i + 1] = { x = r.mX, y = r.mY, speed = stripe:GetSpeed(), filled = filled }
	end
	return snapshot
end

-- Keeps a snapshot under a name (true, for a step's condition).
__pt_kept = {}
function __pt_keep(name)
	__pt_kept[name] = __pt_board_snapshot()
	return __pt_kept[name] ~= nil
end

-- Whether the board is now as kept; false and the first difference otherwise.
local function __pt_differ(a, b, path)
	if type(a) ~= type(b) then
		return path .. ": " .. tostring(a) .. " against " .. tostring(b)
	end
	if type(a) ~= "table" then
		if a ~= b then
			return path .. ": " .. tostring(a) .. " against " .. tostring(b)
		end
		return nil
	end
	for k, v in pairs(a) do
		local d = __pt_differ(v, b[k], path .. "." .. tostring(k))
		if d then
			return d
		end
	end
	for k, v in pairs(b) do
		if a[k] == nil then
			return path .. "." .. tostring(k) .. ": nil against " .. tostring(v)
		end
	end
	return nil
end

function __pt_same_board(name)
	local now = __pt_board_snapshot()
	if not now or not __pt_kept[name] then
		return false
	end
	local d = __pt_differ(__pt_kept[name], now, name)
	if d then
		error(d, 0)
	end
	return true
end

-- Whether the gauge or the god's panel at the path shows the satisfaction the board's rules
-- hold, and moves toward nothing else.
function __pt_shows_satisfaction(path)
	local shown, toward = __pt_satisfaction(__pt_find(path))
	local sat = board_saved_state().sat
	return shown ~= nil and math.abs(shown - sat) < 0.01 and math.abs(toward - sat) < 0.01
end
