-- The board's rules: building a level's stripes and conveyor from the levels table, picking a
-- shape up, dropping it into a hole or the discard bin, stripes leaving when full, the time
-- limit with its grey end, the pause gift, and the way from one level to the next.
--
-- A level is one row of properties\levels.xml (row 0 is level 1). Columns used here: stripes
-- (2), stripe_speed (3), open holes per stripe (4), shape kinds (5), colours (6), time limit in
-- seconds, 0 for none (7), and the conveyor's sequence (10): shape ids, "s" for a switching
-- shape, "f" for a fill shape. The k-th open hole of stripe s takes shape (k + s) mod kinds, so
-- the sequence can name exactly the shapes a level needs; the other holes are filled at start.

CELL = 60                -- size of a shape, hole and stripe tile
HOLES_PER_STRIPE = 12    -- 12 x 60 = the width of the stripe area
SWITCH_PERIOD = 700
FILL_PERIOD = 400
LEAVE_DELAY = 700        -- a full stripe stays this long before it goes
NEXT_LEVEL_DELAY = 2500
GREY_TIME = 1500
SHAPE_SCORE = 10
BONUS_COINS = 5
BONUS_TIME = 10          -- seconds the time bonus adds
PAUSE_TIME = 5000
PAUSE_SLOWDOWN = 600
WRONG_SOUND_GAP = 300    -- a refused drop sounds once per click (press and release both call)

FIRST_LEVEL=1            -- the level a new game starts at
LEVELS_COLUMNS = 11
levels = nil

SHAPE_COLORS = {
	CColor(64, 170, 176, 255),
	CColor(216, 92, 120, 255),
	CColor(120, 186, 88, 255),
	CColor(246, 206, 112, 255),
}

-- What the board is doing: "arriving", "playing", "greying", "leaving", "won", "lost", "over".
board_state = "none"
board_stats = { inserted = 0, discarded = 0, stripes_left = 0, bonuses = 0, level = 0 }

local board = {}

local function level_row(level)
	if not levels then
		levels = CGameplayConfig(LEVELS_COLUMNS)
		levels:LoadConfig("properties\\levels.xml")
	end
	local count = levels:EnumConfigs()
	if count == 0 then
		return nil
	end
	local index = level - 1
	if index >= count then
		index = count - 1
	end
	return levels:GetConfig(index)
end

local function number(row, column, default)
	local value = tonumber(row:GetParameter(column))
	if value then
		return value
	end
	return default
end

local function words(text)
	local list = {}
	for word in string.gfind(text or "", "%S+") do
		table.insert(list, word)
	end
	return list
end

local function shape_color(id)
	return SHAPE_COLORS[math.mod(id, board.colours) + 1]
end

local function new_shape(id)
	return CShape(id, shape_color(id))
end

local function board_widget(id)
	return board.game:GetWidget(id)
end

local function set_text(id, value)
	local label = ConvertToCLabelWidget(board_widget(id))
	if label then
		label:SetText(value)
	end
end

local function show_score()
	set_text("board_score", text(170) .. board.player:GetGlobalScore())
	set_text("coins", text(162) .. board.player:GetCoins())
	set_text("lives", text(161) .. board.player:GetLives())
	set_text("board_gifts", text(175) .. board.player:GetGiftCount(CPlayer.gift_lotus))
end

local function show_time()
	if board.time_left then
		local seconds = math.ceil(board.time_left / 1000)
		if seconds < 0 then
			seconds = 0
		end
		set_text("board_time", text(171) .. seconds)
	else
		set_text("board_time", "")
	end
end

local function say(message)
	set_text("board_message", message)
end

-- ---------------------------------------------------------------------------------------------
-- Building a level.

local function add_to_conveyor(token)
	local shape
	if token == "s" then
		shape = CSwitchShape(SWITCH_PERIOD, CColor(255, 255, 255, 255))
		for id = 0, board.kinds - 1 do
			shape:AddID(id)
		end
	elseif token == "f" then
		shape = CFillShape(FILL_PERIOD)
		for i = 1, board.colours do
			shape:AddColor(SHAPE_COLORS[i])
		end
		shape:Resize(CELL, CELL)
	else
		local id = tonumber(token)
		if not id then
			return
		end
		shape = new_shape(id)
	end
	board.pipeline:AddShape(shape)
end

local function make_stripe(index, speed, open, bonus_id)
	local stripe = CStripe(speed)
	stripe:Resize(HOLES_PER_STRIPE * CELL, CELL)
	stripe:SetLua(board.lua)
	-- Open holes are spread over the row; the others are filled once the picture exists.
	local open_at = {}
	for k = 0, open - 1 do
		open_at[math.floor(k * HOLES_PER_STRIPE / open) + 1] = k
	end
	local filled = {}
	for slot = 1, HOLES_PER_STRIPE do
		local id
		local k = open_at[slot]
		if k then
			id = math.mod(k + index, board.kinds)
		else
			id = math.random(0, board.kinds - 1)
		end
		local hole = CHole(id)
		hole:Resize(CELL, CELL)
		stripe:InsertHole(hole)
		if not k then
			table.insert(filled, hole)
		end
	end
	stripe:GenerateImage()
	for i = 1, table.getn(filled) do
		local hole = filled[i]
		hole:InsertShape(new_shape(hole:GetShapeID()))
	end
	if bonus_id then
		-- The bonus lies in the second open hole.
		local hole = stripe:GetHole(math.floor(HOLES_PER_STRIPE / open))
		if hole and hole:Empty() then
			hole:SetBonus(CBonus(500, 500, 90000, bonus_id))
		end
	end
	board.area:InsertStripe(stripe)
end

function board_start_level(level)
	local row = level_row(level)
	if not row then
		say("")
		return
	end
	board.level = level
	board.stripes = number(row, 2, 2)
	board.speed = number(row, 3, 30)
	board.open = number(row, 4, 3)
	board.kinds = number(row, 5, 3)
	board.colours = number(row, 6, 2)
	if board.kinds > 4 then
		board.kinds = 4
	end
	if board.colours > table.getn(SHAPE_COLORS) then
		board.colours = table.getn(SHAPE_COLORS)
	end
	local limit = number(row, 7, 0)
	if limit > 0 then
		board.time_left = limit * 1000
	else
		board.time_left = nil
	end
	board.leaving = {}
	board.delay = 0
	board.held = nil
	board.last_wrong = -WRONG_SOUND_GAP
	board.clock = 0

	board.area:Clear()
	board.pipeline:Clear()
	board.cursor:ClearShape()
	for s = 0, board.stripes - 1 do
		local speed = board.speed
		if math.mod(s, 2) == 1 then
			speed = -speed
		end
		local bonus
		if s == 0 then
			bonus = "coins"
			if board.time_left then
				bonus = "time"
			end
		end
		make_stripe(s, speed, board.open, bonus)
	end
	local sequence = words(row:GetParameter(10))
	for i = 1, table.getn(sequence) do
		add_to_conveyor(sequence[i])
	end
	board.area:StartPlay()
	board_state = "arriving"
	board_stats.level = level
	board_stats.stripes_left = 0
	set_text("level", text(143) .. " " .. level)
	say(text(172) .. " " .. level)
	show_score()
	show_time()
end

-- Called for a new game (init_and_start_game) and for one read back from a save (init_game).
function board_open(game, player, lua, resumed)
	board.game = game
	board.player = player
	board.lua = lua
	if not fx_on_insert then
		lua:LoadScript("scripts\\effects.lua")
	end
	if fx_set_lua then
		fx_set_lua(lua)
	end
	board.area = ConvertToCStripeArea(game:GetWidget("stripe_area"))
	board.pipeline = ConvertToCPipeline(game:GetWidget("pipeline"))
	board.discard = ConvertToCDiscard(game:GetWidget("discard"))
	board.cursor = ConvertToCCursor(game:GetWidget("cursor"))
	if not (board.area and board.pipeline and board.discard and board.cursor) then
		return
	end
	board.pipeline:SetLua(lua)
	board.discard:SetLua(lua)
	if player:GetGiftCount(CPlayer.gift_lotus) == 0 then
		player:SetGiftCount(CPlayer.gift_lotus, 1) -- the pause gift every game starts with
	end
	if resumed and board.area:EnumStripes() > 0 then
		-- The pieces came back with the save; only the rules' own state starts again.
		board.level = player:GetLevel()
		local row = level_row(board.level)
		board.kinds = row and number(row, 5, 3) or 3
		board.colours = row and number(row, 6, 2) or 2
		board.time_left = nil
		board.leaving = {}
		board.delay = 0
		board.last_wrong = -WRONG_SOUND_GAP
		board.clock = 0
		board_state = "playing"
		show_score()
		show_time()
		return
	end
	local level = player:GetLevel()
	if level < FIRST_LEVEL then
		level = FIRST_LEVEL
		player:SetLevel(level)
	end
	board_start_level(level)
end

-- ---------------------------------------------------------------------------------------------
-- The player's moves.

function on_pickup_shape(pipeline, shape)
	if board_state ~= "playing" and board_state ~= "arriving" then
		return
	end
	if board.cursor:GetShape() then
		return
	end
	pipeline:RemoveShape(shape)
	shape:OnPickupShape()
	board.cursor:SetShape(shape)
	board.cursor:UpdateCoords()
	play_sound("SOUND_PICKUP")
end

-- A press and a release on a hole both come here: only a held shape does anything.
function on_insert_shape_in_stripe(stripe, hole)
	if board_state ~= "playing" then
		return
	end
	local shape = board.cursor:GetShape()
	if not shape then
		return
	end
	if not hole:Empty() or not shape:IsEqualID(hole:GetShapeID()) then
		if board.clock - board.last_wrong >= WRONG_SOUND_GAP then
			board.last_wrong = board.clock
			play_sound("SOUND_WRONG")
		end
		return
	end
	local bonus = hole:GetBonus()
	if not hole:InsertShape(shape) then
		return
	end
	shape:OnInsertShape()
	board.cursor:ClearShape()
	play_sound("SOUND_INSERT")
	if fx_on_insert then
		fx_on_insert(board.game, hole, shape, bonus and bonus:IsEnabled(), SHAPE_SCORE)
	end
	board_stats.inserted = board_stats.inserted + 1
	board.player:SetGlobalScore(board.player:GetGlobalScore() + SHAPE_SCORE)
	if bonus and bonus:IsEnabled() then
		board_stats.bonuses = board_stats.bonuses + 1
		if bonus:GetBonusID() == "time" and board.time_left then
			board.time_left = board.time_left + BONUS_TIME * 1000
		else
			board.player:AddCoins(BONUS_COINS)
		end
		bonus:Hide(true)
	end
	show_score()
	if stripe:IsFullStripe() then
		play_sound("SOUND_STRIPE_DONE")
		table.insert(board.leaving, { stripe = stripe, left = LEAVE_DELAY })
	end
end

function on_discard_mouse_down()
	if board_state ~= "playing" then
		return
	end
	local shape = board.cursor:GetShape()
	if not shape or not board.discard:IsReady() then
		return
	end
	board.cursor:ClearShape()
	board.discard:DiscardShape(shape)
	board.discard:Pause()
	play_sound("SOUND_DISCARD")
	board_stats.discarded = board_stats.discarded + 1
end

function on_discard_mouse_up()
end

function on_board_pause(window, action, sender)
	local gifts = board.player:GetGiftCount(CPlayer.gift_lotus)
	if board_state ~= "playing" or gifts == 0 or board.area:IsPaused() then
		return
	end
	board.player:SetGiftCount(CPlayer.gift_lotus, gifts - 1)
	board.area:Pause(PAUSE_SLOWDOWN, PAUSE_TIME)
	show_score()
end

function on_game_focus(focused)
	if not board.area then
		return
	end
	if focused then
		if board_state == "playing" then
			say("")
		end
	elseif board_state == "playing" then
		say(text(177))
	end
end

-- ---------------------------------------------------------------------------------------------
-- Every update of the game window.

-- More shapes when the conveyor and the cursor are empty but holes are still open.
local function refill_conveyor()
	if board.pipeline:EnumShapes() > 0 or board.cursor:GetShape() then
		return
	end
	for id = 0, board.kinds - 1 do
		for n = 1, board.area:CountFreeHoles(id) do
			add_to_conveyor(tostring(id))
		end
	end
end

local function level_won()
	board_state = "won"
	board.delay = NEXT_LEVEL_DELAY
	board.area:EndPlay()
	board.pipeline:HideShapes(500)
	play_sound("SOUND_LEVEL_END")
	board.player:SetLevel(board.level + 1)
	say(text(173))
	show_score()
end

local function time_is_up()
	board_state = "greying"
	board.delay = GREY_TIME
	board.area:PlayGrayscaleEffect(GREY_TIME)
	board.pipeline:HideShapes(GREY_TIME)
	board.cursor:HideShape(GREY_TIME / 2)
	say(text(174))
end

function on_board_update(window, elapsed)
	if not board.area then
		return
	end
	board.clock = board.clock + elapsed
	if board_state == "arriving" then
		if board.area:IsPlaying() then
			board_state = "playing"
			say("")
		end
	elseif board_state == "playing" then
		if board.time_left and not board.area:IsPaused() then
			board.time_left = board.time_left - elapsed
			show_time()
			if board.time_left <= 0 then
				time_is_up()
				return
			end
		end
		local i = 1
		while i <= table.getn(board.leaving) do
			local leaving = board.leaving[i]
			leaving.left = leaving.left - elapsed
			if leaving.left <= 0 then
				board.area:RemoveStripe(leaving.stripe)
				board_stats.stripes_left = board_stats.stripes_left + 1
				table.remove(board.leaving, i)
			else
				i = i + 1
			end
		end
		if board.area:EnumStripes() == 0 then
			level_won()
			return
		end
		refill_conveyor()
	elseif board_state == "greying" then
		board.delay = board.delay - elapsed
		if board.delay <= 0 then
			board_state = "lost"
			board.delay = NEXT_LEVEL_DELAY
			board.area:EndPlay()
			board.cursor:ClearShape()
			board.player:SetLives(board.player:GetLives() - 1)
			show_score()
		end
	elseif board_state == "won" or board_state == "lost" then
		board.delay = board.delay - elapsed
		if board.delay <= 0 then
			if board_state == "won" and board_game_won() then
				return
			end
			if board.player:GetLives() <= 0 then
				board_state = "over"
				say(text(178))
			else
				board_start_level(board.player:GetLevel())
			end
		end
	end
end

-- ---------------------------------------------------------------------------------------------
-- The end of the game and a game saved and read back (the menu's scripts call these).

LAST_LEVEL=0             -- the level whose win ends the game; 0: the last row of the levels table

-- After the last level is won: the game is over, and game_finished (menu.lua) takes it from here.
function board_game_won()
	local last = LAST_LEVEL
	if last <= 0 then
		level_row(1)
		last = levels:EnumConfigs()
	end
	if board.level < last then
		return false
	end
	board_state = "finished"
	if game_finished then
		game_finished(board.game, board.player, board.level)
	end
	return true
end

-- What the rules keep beside the pieces a game save holds (plain values only).
local SAVED_FIELDS = { "level", "time_left", "delay", "clock", "sat", "world", "melted", "coins_won", "placed",
	"score_at_start", "amulet_paid" }

function board_saved_state()
	local saved = { state = board_state, stats = board_stats }
	for i = 1, table.getn(SAVED_FIELDS) do
		local field = SAVED_FIELDS[i]
		saved[field] = board[field]
	end
	return saved
end

-- Called after board_open(game, player, lua, true) with what board_saved_state gave.
function board_restore_state(saved)
	if type(saved) ~= "table" or not board.area or board.area:EnumStripes() == 0 then
		return
	end
	for i = 1, table.getn(SAVED_FIELDS) do
		local field = SAVED_FIELDS[i]
		if saved[field] ~= nil then
			board[field] = saved[field]
		end
	end
	if type(saved.stats) == "table" then
		for key, value in pairs(board_stats) do
			if type(saved.stats[key]) == type(value) then
				board_stats[key] = saved.stats[key]
			end
		end
	end
	if saved.state == "arriving" or saved.state == "greying" or saved.state == "lost" then
		board_state = saved.state
	end
	show_score()
	show_time()
end
