-- The board's rules: building a level's stripes and conveyor from the levels table, picking a
-- shape up, dropping it into a hole or the discard bin, stripes leaving when full, the time
-- limit with its grey end, the pause gift, and the way from one level to the next (through the
-- result, the shop and the choice of a god, scripts/shop.lua, after a level won). Around the
-- board: the god's satisfaction on the gauge and the god's panel (placing shapes raises it,
-- time and discarding lower it), the amulet charged by every shape placed, and the god's world,
-- one floor of which comes to life with each level won.
--
-- A level is one row of properties\levels.xml (row 0 is level 1). Columns used here: stripes
-- (2), stripe_speed (3), open holes per stripe (4), shape kinds (5), colours (6), time limit in
-- seconds, 0 for none (7), the god (9), the conveyor's sequence (10): shape ids, "s" for a
-- switching shape, "f" for a fill shape, and the god's impatience (11): the satisfaction it loses
-- per minute of play. The k-th open hole of stripe s takes shape (k + s) mod kinds, so the
-- sequence can name exactly the shapes a level needs; the other holes are filled at start.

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

SAT_START = 60           -- the god's satisfaction (0..100) when a level starts
SAT_PER_INSERT = 5
SAT_PER_DISCARD = 4
SAT_FALL = 30            -- per minute of play, when the level's row does not say
AMULET_CHARGE = 40       -- amulet score a shape placed adds
AMULET_FLASH = 600
LEVEL_COINS = 60         -- a level won pays this, and half the satisfaction on top
GOD_SHOW_TIME = 1500
WORLDS = { "sun", "moon" } -- rows of properties\image_settings.xml

FIRST_LEVEL=1            -- the level a new game starts at
LEVELS_COLUMNS = 12
levels = nil

SHAPE_COLORS = {
	CColor(64, 170, 176, 255),
	CColor(216, 92, 120, 255),
	CColor(120, 186, 88, 255),
	CColor(246, 206, 112, 255),
}

-- What the board is doing: "arriving", "playing", "greying", "won", "between", "lost", "over",
-- "finished"; "resuming" while a game read back waits for its saved state (board_restore_state).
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
	if index < 0 then
		index = 0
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

-- The Pause button works while a level is played and a pause gift is left (not while the
-- stripes arrive: the area cannot pause then).
local function show_pause()
	local button = ConvertToCButtonWidget(board_widget("board_pause"))
	if button then
		local usable = board_state == "playing" and board.player:GetGiftCount(CPlayer.gift_lotus) > 0
		-- Changed only when it must be, so a button under the pointer keeps its look.
		if usable == (button:GetState() == CButtonWidget.disabled) then
			button:DisableButton(not usable)
		end
	end
end

local function show_score()
	set_text("board_score", text(170) .. board.player:GetGlobalScore())
	set_text("coins", text(162) .. board.player:GetCoins())
	set_text("lives", text(161) .. board.player:GetLives())
	set_text("board_gifts", text(175) .. board.player:GetGiftCount(CPlayer.gift_lotus))
	show_pause()
end

-- The header again, after the player's coins changed elsewhere (the shop).
function board_show_score()
	if board.player then
		show_score()
	end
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

local function say_arrival()
	say(text(172) .. " " .. board.level)
end

-- The player of the game on the board (nil before the first game).
function board_player()
	return board.player
end

-- ---------------------------------------------------------------------------------------------
-- The god, its world, the gauge and the amulet.

-- The world whose god the level's row names; the first world when none does.
local function world_of_row(row)
	local god = row and row:GetParameter(9) or ""
	for i = 1, table.getn(WORLDS) do
		local scene = scene_loader():GetScene(WORLDS[i])
		if scene and scene.god_image == god then
			return WORLDS[i]
		end
	end
	return WORLDS[1]
end

local function show_satisfaction()
	if board.gauge then
		board.gauge:SetSatisfaction(board.sat, false)
	end
	if board.god then
		board.god:SetSatisfaction(board.sat)
	end
end

local function change_satisfaction(by)
	board.sat = board.sat + by
	if board.sat < 0 then
		board.sat = 0
	elseif board.sat > 100 then
		board.sat = 100
	end
	show_satisfaction()
end

-- The amulet charged: the one bought last, else the first the player owns.
local function charged_amulet()
	local number = board.player:LastAddedAmulet()
	if number < 0 and board.player:EnumAmulets() > 0 then
		number = board.player:GetAmulet(0)
	end
	return number
end

local function set_amulet()
	if not board.amulet then
		return
	end
	local number = charged_amulet()
	if number < 0 then
		board.amulet:ClearAmulet()
		return
	end
	local ok, amulet = pcall(CAmulet, number)
	if not ok then
		board.amulet:ClearAmulet() -- a number the catalogue does not have
		return
	end
	if board.amulet:GetAmuletImage() ~= amulet:GetImage() then
		board.amulet:SetAmulet(amulet)
		board.amulet:ClearScore(true)
	end
end

-- A full amulet pays its coins once, flashes and empties to be charged again.
local function check_amulet()
	local place = board.amulet
	if not place then
		return
	end
	if board.amulet_paid then
		board.amulet_paid = place:IsCompleted()
		return
	end
	if place:IsCompleted() then
		local coins = place:GetAmulet():GetCoinsValue()
		board.player:AddCoins(coins)
		board.coins_won = board.coins_won + coins
		board.amulet_paid = true
		place:Flash(AMULET_FLASH)
		place:ClearScore(false)
		say(text(179) .. coins)
		show_score()
	end
end

local function start_progression(row)
	board.sat = SAT_START
	board.coins_won = 0
	board.placed = 0
	board.score_at_start = board.player:GetGlobalScore()
	board.world = board.world or world_of_row(row)
	local scene = scene_loader():GetScene(board.world)
	if board.scene and scene and board.shown_world ~= board.world then
		board.shown_world = board.world
		board.scene:ShowScene(scene, false)
		-- The floors this world came to life with before come back living.
		for i = 1, board.melted[board.world] or 0 do
			board.scene:InstantMelt()
		end
	end
	if board.god and scene then
		board.god:ShowGod(scene.god_image, GOD_SHOW_TIME)
		board.god:StartLevel()
	end
	if board.gauge then
		board.gauge:ShowSatisfaction(1000, board.sat)
	end
	show_satisfaction()
	set_amulet()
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
	board.fall = number(row, 11, SAT_FALL)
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
	say_arrival()
	start_progression(row)
	show_score()
	show_time()
end

-- The stripes already full, leaving after their delay (a game read back brings them so).
local function full_stripes()
	local leaving = {}
	for i = 0, board.area:EnumStripes() - 1 do
		local stripe = board.area:GetStripe(i)
		if stripe:IsFullStripe() then
			table.insert(leaving, { stripe = stripe, left = LEAVE_DELAY })
		end
	end
	return leaving
end

-- The rules of the level's row that no save holds.
local function read_row_rules(level)
	local row = level_row(level)
	board.kinds = row and number(row, 5, 3) or 3
	board.colours = row and number(row, 6, 2) or 2
	board.fall = row and number(row, 11, SAT_FALL) or SAT_FALL
	return row
end

-- A game read back: the pieces came back with the save; only the rules' own state starts again,
-- as the player's level in play, until board_restore_state brings the saved one. A save taken
-- with no stripe on the board (at a level's end) is "resuming" until then: its file says what
-- comes next, and without it the player's level starts (on_board_update).
local function resume_level(player)
	board.level = player:GetLevel()
	local row = read_row_rules(board.level)
	board.time_left = nil
	board.leaving = full_stripes()
	board.delay = 0
	board.last_wrong = -WRONG_SOUND_GAP
	board.clock = 0
	if board.area:EnumStripes() > 0 then
		board_state = "playing"
	else
		board_state = "resuming"
	end
	-- The widgets came back as they were; the rules' satisfaction starts again.
	board.world = world_of_row(row)
	board.shown_world = board.world
	board.sat = SAT_START
	board.coins_won = 0
	board.placed = 0
	board.score_at_start = player:GetGlobalScore()
	show_satisfaction()
	show_score()
	show_time()
end

-- The player's level starts, FIRST_LEVEL at least. The board waits for nothing meanwhile: with
-- no row for the level (an empty levels table) it stays empty, and the start is not tried again.
local function start_players_level()
	local level = board.player:GetLevel()
	if level < FIRST_LEVEL then
		level = FIRST_LEVEL
		board.player:SetLevel(level)
	end
	board_state = "none"
	board_start_level(level)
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
	-- The progression widgets are optional: a board without them plays the same.
	board.gauge = ConvertToCSatisfactionView(game:GetWidget("satisfaction"))
	board.amulet = ConvertToCAmuletPlace(game:GetWidget("amulet_place"))
	board.god = ConvertToCGodPlace(game:GetWidget("god_place"))
	board.scene = ConvertToCLifeScene(game:GetWidget("life_scene"))
	board.world = nil
	board.shown_world = nil
	board.melted = {}
	board.amulet_paid = false
	-- A new player brings its pause gifts (two); a game read back keeps what was left of them.
	if resumed then
		resume_level(player)
		return
	end
	start_players_level()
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
	board.placed = board.placed + 1
	board.player:SetGlobalScore(board.player:GetGlobalScore() + SHAPE_SCORE)
	change_satisfaction(SAT_PER_INSERT)
	if board.amulet and board.amulet:IsValidAmulet() then
		board.amulet:AddScore(AMULET_CHARGE)
	end
	if bonus and bonus:IsEnabled() then
		board_stats.bonuses = board_stats.bonuses + 1
		if bonus:GetBonusID() == "time" and board.time_left then
			board.time_left = board.time_left + BONUS_TIME * 1000
		else
			board.player:AddCoins(BONUS_COINS)
			board.coins_won = board.coins_won + BONUS_COINS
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
	change_satisfaction(-SAT_PER_DISCARD)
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
		elseif board_state == "arriving" then
			say_arrival()
		end
	elseif board_state == "playing" or board_state == "arriving" then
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

-- The result of the level won, from its counters (a game read back brings them too).
local function level_result()
	return {
		score = board.player:GetGlobalScore() - board.score_at_start,
		placed = board.placed,
		coins = board.coins_won,
		satisfaction = board.sat,
		world = board.world,
	}
end

local function level_won()
	board_state = "won"
	board.delay = NEXT_LEVEL_DELAY
	board.area:EndPlay()
	board.pipeline:HideShapes(500)
	-- A shape in hand goes with the conveyor's (ClearShape once the delay is over).
	board.cursor:HideShape(500)
	play_sound("SOUND_LEVEL_END")
	board.player:SetLevel(board.level + 1)
	board.player:AddLevelSatisfaction(board.sat)
	local coins = LEVEL_COINS + math.floor(board.sat / 2)
	board.player:AddCoins(coins)
	board.coins_won = board.coins_won + coins
	if board.scene and board.world then
		if not board.scene:IsAllMelted() then
			board.melted[board.world] = (board.melted[board.world] or 0) + 1
		end
		board.scene:Melt()
	end
	if board.god then
		board.god:EndLevel()
		board.god:Highlight(1)
	end
	board.result = level_result()
	say(text(173))
	show_score()
end

-- The level reached as the score table shows it: world - level.
local function level_reached()
	local row = level_row(board.level)
	if row then
		return number(row, 0, 1) .. " - " .. number(row, 1, board.level)
	end
	return tostring(board.level)
end

-- A game that ends with no lives left enters the local score table; the row it took (-1: none).
local function enter_score()
	local profile = profile_manager():GetCurrentProfile()
	local name = profile and profile:GetName() or text(98)
	return records_manager():AddRecord(name, board.player:GetGlobalScore(), level_reached(), 0,
		board.player:GetOverallSatisfaction())
end

-- What the last dialog between two levels calls with the chosen god's world.
local function between_done()
	local game = board.game
	return function(world)
		if board.game ~= game then
			return -- the game was left meanwhile
		end
		board.world = world
		board_start_level(board.player:GetLevel())
	end
end

-- After a level won: the result, the shop and the choice of a god, then the next level.
local function between_levels()
	if not between_levels_open then
		board_start_level(board.player:GetLevel())
		return
	end
	board_state = "between"
	show_pause()
	between_levels_open(board.result, board.player, between_done())
end

local function time_is_up()
	board_state = "greying"
	board.delay = GREY_TIME
	board.area:PlayGrayscaleEffect(GREY_TIME)
	board.pipeline:HideShapes(GREY_TIME)
	board.cursor:HideShape(GREY_TIME / 2)
	say(text(174))
	show_pause()
end

function on_board_update(window, elapsed)
	if not board.area then
		return
	end
	if board_state == "resuming" then
		-- A game read back without the state of its level's end: the player's level starts.
		start_players_level()
		return
	end
	if board_state == "none" then
		return -- no level could start: nothing runs
	end
	board.clock = board.clock + elapsed
	check_amulet()
	if board_state == "arriving" then
		if board.area:IsPlaying() then
			board_state = "playing"
			say("")
			show_pause()
		end
	elseif board_state == "playing" then
		if not board.area:IsPaused() then
			change_satisfaction(-board.fall * elapsed / 60000)
		end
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
			if board.god then
				board.god:EndLevel()
			end
			show_score()
		end
	elseif board_state == "won" or board_state == "lost" then
		board.delay = board.delay - elapsed
		if board.delay <= 0 then
			board.cursor:ClearShape()
			if board_state == "won" and board_game_won() then
				return
			end
			if board.player:GetLives() <= 0 then
				board_state = "over"
				say(text(178))
				local place = enter_score()
				show_pause()
				-- The game over dialog (menu.lua) shows the score and leads back to the menu.
				if game_over_open then
					game_over_open(board.game, board.player, place)
				end
			elseif board_state == "won" then
				between_levels()
			else
				board_start_level(board.player:GetLevel())
			end
		end
	end
end

-- ---------------------------------------------------------------------------------------------
-- The end of the game and a game saved and read back (the menu's scripts call these).

LAST_LEVEL=0             -- the level whose win ends the game; 0: the last row of the levels table

local function last_level()
	if LAST_LEVEL > 0 then
		return LAST_LEVEL
	end
	level_row(1)
	return levels:EnumConfigs()
end

-- After the last level is won: the game is over, and game_finished (menu.lua) takes it from here.
function board_game_won()
	if board.level < last_level() then
		return false
	end
	board_state = "finished"
	show_pause()
	if game_finished then
		game_finished(board.game, board.player, level_reached())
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

-- What each saved field may hold (a missing one keeps the value board_open gave it): the file
-- beside a save comes from outside, and a loop or a sum over a value of the wrong kind or size
-- would stop the game.
MAX_SAVED_LEVEL = 9999
MAX_SAVED_MELTS = 1000
LONGEST_DELAY = math.max(NEXT_LEVEL_DELAY, GREY_TIME) -- a saved delay never holds the board longer

local function finite(v)
	return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

local function whole(v, low, high)
	return finite(v) and math.floor(v) == v and v >= low and v <= high
end

local function is_world(v)
	for i = 1, table.getn(WORLDS) do
		if WORLDS[i] == v then
			return true
		end
	end
	return false
end

local function whole_from(low)
	return function(v)
		return whole(v, low, 2147483647)
	end
end

local SAVED_CHECKS = {
	level = function(v) return whole(v, 1, MAX_SAVED_LEVEL) end,
	time_left = finite,
	delay = function(v) return finite(v) and v <= LONGEST_DELAY end,
	clock = finite,
	sat = function(v) return finite(v) and v >= 0 and v <= 100 end,
	world = is_world,
	melted = function(v)
		if type(v) ~= "table" then
			return false
		end
		for world, count in next, v do
			if not is_world(world) or not whole(count, 0, MAX_SAVED_MELTS) then
				return false
			end
		end
		return true
	end,
	coins_won = whole_from(0),
	placed = whole_from(0),
	score_at_start = whole_from(0),
	amulet_paid = function(v) return type(v) == "boolean" end,
}

-- The first saved field that holds what it may not, or nil.
local function bad_saved_field(saved)
	for i = 1, table.getn(SAVED_FIELDS) do
		local field = SAVED_FIELDS[i]
		if saved[field] ~= nil and not SAVED_CHECKS[field](saved[field]) then
			return field
		end
	end
	if type(saved.stats) == "table" then
		for key, value in pairs(board_stats) do
			local stored = saved.stats[key]
			if stored ~= nil and (type(stored) ~= type(value) or (type(value) == "number" and not finite(stored))) then
				return "stats." .. key
			end
		end
	elseif saved.stats ~= nil then
		return "stats"
	end
	return nil
end

-- Every word board_state takes, and how a saved game comes back in it: those of a level in play
-- ("play") need its stripes; at a level's end ("end") the board may hold none (the well-done
-- seconds, the dialogs between two levels); "open" leaves the board as board_open made it. A
-- saved word missing here is refused as unknown.
local BOARD_STATES = { arriving = "play", playing = "play", greying = "play", won = "end", between = "end",
	lost = "end", over = "end", finished = "end", none = "open", resuming = "open" }

local function states_of(kind)
	local states = {}
	for state, of in pairs(BOARD_STATES) do
		if of == kind then
			states[state] = true
		end
	end
	return states
end

local LEVEL_IN_PLAY = states_of("play")
local LEVEL_END = states_of("end")

-- Why the saved state word cannot go with the player read back beside it, or nil. The board
-- always saves one. A level is won when the player's level is already the next one; the game
-- is finished past the last level and over with no lives left (after a level lost, or won);
-- anything else is at the player's own level.
local function state_refusal(saved, player)
	local state = saved.state
	if state ~= nil and not BOARD_STATES[state] then
		return "state is unknown"
	end
	if not player then
		return nil
	end
	if state == nil then
		return "state is missing"
	end
	local level = saved.level or player:GetLevel()
	local follows = player:GetLevel() == level + 1
	if state == "over" then
		if player:GetLives() > 0 then
			return "state \"over\" goes with lives left"
		end
		if not follows and player:GetLevel() ~= level then
			return "level is not the player's"
		end
	elseif state == "finished" then
		if not follows or level < last_level() then
			return "state \"finished\" goes with a game not past its last level"
		end
	elseif state == "won" or state == "between" then
		if not follows then
			return "state \"" .. state .. "\" goes with a level the player has not won"
		end
	elseif player:GetLevel() ~= level then
		return "level is not the player's"
	end
	return nil
end

-- What is wrong with a saved board state (a table) for the player read back with it, or nil.
local function saved_state_fault(saved, player)
	local bad = bad_saved_field(saved)
	if bad then
		return bad .. " is out of range"
	end
	return state_refusal(saved, player)
end

-- Why a saved board state cannot be taken for the player read back with it (nil: it can). The
-- state beside a save is checked whole before anything of the save is taken (lua_check_load).
function board_refused_state(saved, player)
	if saved == nil then
		return nil
	end
	if type(saved) ~= "table" then
		return "its board state is not a table."
	end
	local fault = saved_state_fault(saved, player)
	return fault and "its board's " .. fault .. "."
end

-- Called after board_open(game, player, lua, true) with what board_saved_state gave, once
-- board_refused_state took it. A state it would refuse is refused whole here too: the level goes
-- on from the values board_open gave it, and the player is told.
function board_restore_state(saved)
	if type(saved) ~= "table" then
		return
	end
	local fault = saved_state_fault(saved, board.area and board.player)
	if fault then
		error("The saved game's board was not restored: its " .. fault .. ".", 0)
	end
	if not board.area then
		return
	end
	local state = saved.state
	if not LEVEL_END[state] and board.area:EnumStripes() == 0 then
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
	read_row_rules(board.level)
	set_text("level", text(143) .. " " .. board.level)
	if LEVEL_IN_PLAY[state] or LEVEL_END[state] then
		board_state = state
	end
	-- The gauge and the god's panel show the satisfaction read back (board_open showed the start).
	show_satisfaction()
	show_score()
	show_time()
	if board_state == "won" or board_state == "between" then
		board.result = level_result()
	end
	if board_state == "between" then
		-- The dialog open when the game was saved came back with the screen.
		if between_levels_resume then
			between_levels_resume(board.result, board.player, between_done())
		else
			board_start_level(board.player:GetLevel())
		end
	elseif (board_state == "over" or board_state == "finished") and game_end_resume then
		game_end_resume(board.game, board.player, board_state == "finished", level_reached())
	end
end
