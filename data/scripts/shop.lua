-- Between two levels: the result of the level won, the amulet shop and the choice of the god of
-- the next level, each a dialog over the board. board.lua calls between_levels_open(result,
-- player, done); each dialog opens the next, and the last calls done(world) with the id of the
-- chosen god's world (a row of properties\image_settings.xml).

SHOP_ARTICLES = 5    -- article buttons of the shop dialog, one an amulet number
BUY_SOUND = "SOUND_STRIPE_DONE"
REFUSE_SOUND = "SOUND_WRONG"

-- What the dialogs share while they show; shop_state tells what the shop did (for the tests too).
between = nil
shop_state = nil

function between_levels_open(result, player, done)
	between = { result = result, player = player, done = done }
	shop_state = nil
	open_dialog("result_dialog")
end

-- A game read back between two levels: the dialog open when it was saved came back with the
-- screen and goes on with what the dialogs share, made again; with none of them, the result
-- opens again. The shop's state starts afresh only with the shop itself: it tells what the shop
-- did, and no shop is open otherwise.
BETWEEN_DIALOGS = { "result_dialog", "shop_dialog", "gods_dialog" }

function between_levels_resume(result, player, done)
	between = { result = result, player = player, done = done }
	shop_state = nil
	for i = 1, table.getn(BETWEEN_DIALOGS) do
		if the_root:GetWidget(BETWEEN_DIALOGS[i]) then
			if BETWEEN_DIALOGS[i] == "shop_dialog" then
				shop_state = { coins_at_open = player:GetCoins(), bought = nil }
			end
			return
		end
	end
	open_dialog("result_dialog")
end

-- ---------------------------------------------------------------------------------------------
-- The result of the level

function on_result_init(window, action, sender)
	local result = between.result
	set_label(window, "score", text(181) .. result.score)
	set_label(window, "placed", text(182) .. result.placed)
	set_label(window, "coins", text(183) .. result.coins)
	set_label(window, "satisfaction", text(184) .. math.floor(result.satisfaction + 0.5))
end

function on_result_continue(window, action, sender)
	click()
	window:Close()
	open_dialog("shop_dialog")
end

-- ---------------------------------------------------------------------------------------------
-- The shop: article n sells amulet n. Owned amulets show as bought, those the player cannot pay
-- for as disabled; rows the catalogue does not have are hidden.

local function article(window, n)
	return ConvertToCShopButton(window:GetWidget("article_" .. n))
end

-- The amulet with that number, or nil when the catalogue has no such row.
function catalogue_amulet(n)
	local ok, amulet = pcall(CAmulet, n)
	if ok then
		return amulet
	end
	return nil
end

local function refresh_shop(window)
	local player = between.player
	local coins = player:GetCoins()
	set_label(window, "coins", text(187) .. coins)
	for n = 0, SHOP_ARTICLES - 1 do
		local button = article(window, n)
		local amulet = catalogue_amulet(n)
		if button and amulet then
			if player:IsBoughtAmulet(n) then
				button:Buy(true)
				set_label(window, "price_" .. n, text(189))
			else
				button:Buy(false)
				button:DisableButton(amulet:GetPrice() > coins)
				set_label(window, "price_" .. n, text(188) .. amulet:GetPrice())
			end
		end
	end
end

function on_shop_init(window, action, sender)
	shop_state = { coins_at_open = between.player:GetCoins(), bought = nil }
	for n = 0, SHOP_ARTICLES - 1 do
		local button = article(window, n)
		local amulet = catalogue_amulet(n)
		if button then
			if amulet then
				button:SetFrontImage(amulet:GetImage())
				set_label(window, "name_" .. n, amulet:GetAmuletName())
			else
				button:Hide(true)
				window:GetWidget("name_" .. n):Hide(true)
				window:GetWidget("price_" .. n):Hide(true)
			end
		end
	end
	refresh_shop(window)
end

function on_shop_article(window, action, sender)
	local n = tonumber(string.sub(sender:GetId(), string.len("article_") + 1))
	local player = between.player
	local amulet = n and catalogue_amulet(n)
	if not amulet or player:IsBoughtAmulet(n) or amulet:GetPrice() > player:GetCoins() then
		play_sound(REFUSE_SOUND)
		return
	end
	player:AddCoins(-amulet:GetPrice())
	player:AddAmulet(n)
	shop_state.bought = n
	play_sound(BUY_SOUND)
	refresh_shop(window)
	-- The board's header below shows the same coins.
	if board_show_score then
		board_show_score()
	end
end

-- A press on an article already owned or too dear.
function on_shop_refused(window, action, sender)
	play_sound(REFUSE_SOUND)
end

function on_shop_continue(window, action, sender)
	click()
	window:Close()
	open_dialog("gods_dialog")
end

-- ---------------------------------------------------------------------------------------------
-- The gods: god_<world> picks that world for the next level; the god of the level won glows.

function on_gods_init(window, action, sender)
	local glow = ConvertToCGlowGodWidget(window:GetWidget("god_" .. (between.result.world or "")))
	if glow then
		glow:Flash(1600, false)
	end
end

function on_god_chosen(window, action, sender)
	if not between then
		return
	end
	click()
	local world = string.sub(sender:GetId(), string.len("god_") + 1)
	local done = between.done
	between = nil
	window:Close()
	done(world)
end
