-- The menu's screens: the main menu, the profile, name, question, options and scores dialogs,
-- and the game's screen. Dialogs lie over the current state in the root; a question waits for
-- its answer in a nested loop (WaitForResult) and answers 1 (yes) or 0 (no).

-- ---------------------------------------------------------------------------------------------
-- Small helpers

function click()
	play_sound("SOUND_CLICK")
end

-- The generic handler of every screen: a sound when the pointer comes over a button.
function on_button_sound(window, action, sender)
	if action == "over" then
		play_sound("SOUND_HOVER")
	end
end

function current_profile()
	return profile_manager():GetCurrentProfile()
end

function set_label(window, id, value)
	ConvertToCLabelWidget(window:GetWidget(id)):SetText(value)
end

-- Leading and trailing blanks do not belong to a name.
function trimmed(s)
	local t = string.gsub(s, "^%s*(.-)%s*$", "%1")
	return t
end

-- The text with its first "%s" replaced by the value (taken as it is, whatever it holds).
function filled(template, value)
	local at = string.find(template, "%s", 1, true)
	if not at then
		return template
	end
	return string.sub(template, 1, at - 1) .. value .. string.sub(template, at + 2)
end

-- Opens the dialog of that template over everything else.
function open_dialog(name)
	local dialog = CLuaWindow(loader:GetTemplate(name), the_lua)
	the_root:AddWidget(dialog)
	return dialog
end

function on_dialog_close(window, action, sender)
	click()
	if window:GetId() == "options_dialog" then
		options_window = nil
	elseif window:GetId() == "profile_dialog" then
		profile_window = nil
		profiles_go_on_to_play = nil
	end
	window:Close()
	refresh_player()
end

function on_result_yes(window, action, sender)
	if window:GetId() == "name_dialog" then
		typed_name = trimmed(ConvertToCEditWidget(window:GetWidget("name")):GetText())
		local refused = name_refused(typed_name)
		if refused then
			play_sound("SOUND_WRONG")
			set_label(window, "message", refused)
			return
		end
	end
	click()
	window:ReturnResult(1)
end

function on_result_no(window, action, sender)
	click()
	window:ReturnResult(0)
end

-- Enter presses a dialog's OK button and Escape its Cancel button: the first of these ids that
-- the dialog shows and that works. The god's choice has no buttons: both keys choose the god
-- of the level won.
ENTER = 13
DIALOG_ENTER = { "ok", "yes", "choose", "continue", "menu", "back" }
DIALOG_ESCAPE = { "cancel", "no", "back", "continue", "menu", "ok" }

function on_dialog_key(window, key, modifiers)
	local ids
	if key == ENTER then
		ids = DIALOG_ENTER
	elseif key == ESCAPE then
		ids = DIALOG_ESCAPE
	else
		return
	end
	if window:GetId() == "gods_dialog" then
		if between then
			press_dialog_button(window, { "god_" .. (between.result.world or ""), "god_sun" })
		end
		return
	end
	press_dialog_button(window, ids)
end

function press_dialog_button(window, ids)
	for i = 1, table.getn(ids) do
		local button = window:GetWidget(ids[i])
		local as_button = button and ConvertToCButtonWidget(button)
		local usable = not as_button or as_button:GetState() ~= CButtonWidget.disabled
		if button and button:IsVisible() and button:IsEnabled() and usable then
			window:OnAction("pressed", button)
			return
		end
	end
end

-- Asks a yes-or-no question and waits for the answer.
function ask(question)
	local dialog = CLuaWindow(loader:GetTemplate("question_dialog"), the_lua)
	set_label(dialog, "question", question)
	the_root:AddWidget(dialog)
	return dialog:WaitForResult(true) == 1
end

-- ---------------------------------------------------------------------------------------------
-- Main menu

function show_main_menu()
	the_app:ChangeState(CMainMenu(loader:GetTemplate("main_menu"), the_lua))
	-- The game left behind is saved only now: Continue shows from here.
	refresh_player()
end

function on_menu_init(menu, action, sender)
	main_menu = menu
	refresh_player()
end

-- The menu's line about the current player.
function refresh_player()
	if not main_menu then
		return
	end
	local profile = current_profile()
	if profile then
		set_label(main_menu, "player", text(126) .. profile:GetName())
	else
		set_label(main_menu, "player", text(127))
	end
	-- A template without the button (an author's choice) simply offers no Continue.
	local continue = main_menu:GetWidget("continue")
	if continue then
		continue:Hide(not has_saved_game(profile))
	end
end

-- The profile's game save, when it has one that is still there.
function save_name(profile)
	return "saves\\" .. profile:GetSaveFileNum()
end

-- A look-up the disk refuses (nil) still offers the save: reading it then tells what is wrong.
function has_saved_game(profile)
	return profile ~= nil and profile:IsSaved() and user_file_exists(save_name(profile)) ~= false
end

function on_menu_play(menu, action, sender)
	click()
	if not current_profile() then
		-- The profile chosen there goes on into the game that Play asked for.
		open_profiles(true)
		return
	end
	start_new_game()
end

-- A new game for the current profile; over a saved game only once the player gives that up.
function start_new_game()
	local profile = current_profile()
	-- A new game takes the place of the saved one.
	if has_saved_game(profile) then
		if not ask(text(117)) then
			return
		end
		profile:ClearSave()
	end
	-- The profile's save number names its game save and its player file.
	profile:PrepareSave()
	play_sound("SOUND_START")
	main_menu = nil
	the_app:ChangeState(CGame(loader:GetTemplate("game_screen"), the_lua))
end

-- The saved game comes back in the next update: its game state calls init_game, then lua_load.
function on_menu_continue(menu, action, sender)
	click()
	local profile = current_profile()
	if not has_saved_game(profile) then
		refresh_player()
		return
	end
	play_sound("SOUND_START")
	the_app:Load(save_name(profile))
end

function on_menu_profiles(menu, action, sender)
	click()
	open_profiles(false)
end

function on_menu_options(menu, action, sender)
	click()
	options_window = open_dialog("options_dialog")
end

function on_menu_scores(menu, action, sender)
	click()
	open_dialog("scores_dialog")
end

function on_menu_exit(menu, action, sender)
	click()
	the_app:Shutdown()
end

-- ---------------------------------------------------------------------------------------------
-- Profiles

-- for_play: Choose there starts a new game (the dialog was opened by Play); otherwise, and on
-- Back, the dialog leads back to the menu.
function open_profiles(for_play)
	profile_window = open_dialog("profile_dialog")
	profiles_go_on_to_play = for_play
	fill_profiles()
end

function profile_list()
	return ConvertToCListWidget(profile_window:GetWidget("profiles"))
end

-- Every profile by name, the current one selected (the first one while none is current).
function fill_profiles()
	local list = profile_list()
	list:ClearLines()
	local profiles = profile_manager()
	local current = profiles:GetCurrentProfile()
	local selected = 0
	for i = 0, profiles:EnumProfiles() - 1 do
		local name = profiles:GetProfile(i):GetName()
		list:AddLine(name)
		if current and name == current:GetName() then
			selected = i
		end
	end
	list:SelectLine(selected)
	update_profile_buttons()
end

function selected_profile()
	local list = profile_list()
	local line = list:SelectedLine()
	if line >= 0 and line < list:EnumLines() then
		return list:GetLine(line)
	end
	return nil
end

function update_profile_buttons()
	local none = selected_profile() == nil
	ConvertToCButtonWidget(profile_window:GetWidget("delete")):DisableButton(none)
	ConvertToCButtonWidget(profile_window:GetWidget("choose")):DisableButton(none)
end

function on_profile_selected(window, action, sender)
	update_profile_buttons()
end

-- Why a new profile cannot take that name, or nil when it can: names are not empty and differ
-- from every other one without regard to case.
function name_refused(name)
	if name == "" then
		return text(195)
	end
	local profiles = profile_manager()
	for i = 0, profiles:EnumProfiles() - 1 do
		if string.lower(profiles:GetProfile(i):GetName()) == string.lower(name) then
			return text(196)
		end
	end
	return nil
end

-- A name being typed again: the word about the refused one goes.
function on_name_changed(window, action, sender)
	set_label(window, "message", "")
end

function on_profile_new(window, action, sender)
	click()
	typed_name = ""
	local dialog = open_dialog("name_dialog")
	if dialog:WaitForResult(true) == 1 and not name_refused(typed_name) then
		profile_manager():CreateProfile(typed_name)
		profile_manager():SetCurrentProfile(typed_name)
	end
	fill_profiles()
	refresh_player()
end

function on_profile_delete(window, action, sender)
	click()
	local name = selected_profile()
	if name and ask(filled(text(125), name)) then
		profile_manager():DeleteProfile(name)
		play_sound("SOUND_DELETE")
	end
	fill_profiles()
	refresh_player()
end

function on_profile_choose(window, action, sender)
	local name = selected_profile()
	if name then
		profile_manager():SetCurrentProfile(name)
	end
	local play = profiles_go_on_to_play
	on_dialog_close(window, action, sender)
	if play and current_profile() then
		start_new_game()
	end
end

-- ---------------------------------------------------------------------------------------------
-- Options

function on_options_init(window, action, sender)
	ConvertToCSliderWidget(window:GetWidget("music")):SetValue(the_app:GetMusicVolume())
	ConvertToCSliderWidget(window:GetWidget("sound")):SetValue(the_app:GetSfxVolume())
	local full = ConvertToCCheckboxWidget(window:GetWidget("fullscreen"))
	full:Check(not the_app.mIsWindowed)
	-- A desktop no larger than the game's screen has no room for a window.
	full:Disable(the_app.mForceFullscreen)
end

function on_options_music(window, action, sender)
	the_app:SetMusicVolume(ConvertToCSliderWidget(sender):GetValue())
end

function on_options_sound(window, action, sender)
	the_app:SetSfxVolume(ConvertToCSliderWidget(sender):GetValue())
end

function on_options_fullscreen(window, action, sender)
	local full = ConvertToCCheckboxWidget(sender):IsChecked()
	the_app:SwitchScreenMode(not full, the_app:Is3DAccelerated(), false)
end

-- ---------------------------------------------------------------------------------------------
-- Scores: the local table, one row a result

SCORE_TOP = 94
SCORE_ROW = 29

function score_label(window, x, y, width, value, justification)
	local label = CLabelWidget(CFont("FONT_TEXT"), tostring(value), CLabelWidget.single_line, "", 0)
	label:SetJustification(justification)
	label:SetColor(CColor(236, 236, 244))
	label:MoveTo(x, y)
	label:Resize(width, 22)
	window:AddWidget(label)
end

function on_scores_init(window, action, sender)
	local records = records_manager()
	for i = 0, CRecords.max_local - 1 do
		local row = records:GetRecord(0, i)
		local y = SCORE_TOP + i * SCORE_ROW
		score_label(window, 50, y, 200, row.name, -1)
		score_label(window, 250, y, 90, row.score, 1)
		score_label(window, 360, y, 80, row.level, 1)
	end
end

-- ---------------------------------------------------------------------------------------------
-- The game's screen: the board comes with the stripes; until then the player's record.

ESCAPE = 27

function player_file(profile)
	return "saves\\" .. profile:GetSaveFileNum() .. ".player"
end

function init_and_start_game(game, player)
	local profile = current_profile()
	if profile then
		-- Written again with every save, which tells of a disk that refuses it: a refusal now
		-- loses nothing and is no script error.
		pcall(function() player:Save(player_file(profile)) end)
	end
	game_player = player
	show_game(game, player)
	board_open(game, player, the_lua, false)
end

function init_game(game, player)
	game_player = player
	show_game(game, player)
	board_open(game, player, the_lua, true)
end

function show_game(game, player)
	local profile = current_profile()
	set_label(game, "player", text(126) .. (profile and profile:GetName() or ""))
	set_label(game, "level", text(143) .. " " .. player:GetLevel())
	set_label(game, "lives", text(161) .. player:GetLives())
	set_label(game, "coins", text(162) .. player:GetCoins())
end

-- Save and quit: leaving the game state writes its save (it asks for one), with the player file
-- beside it (lua_save). A disk that refuses them is told by the game; the menu comes all the same.
-- A game already over leaves nothing to continue.
function save_and_quit(game)
	if board_state == "over" or board_state == "finished" then
		end_saved_game(game)
	end
	show_main_menu()
	-- The player lived in the game state just released.
	game_player = nil
end

-- The player file of the game being saved: written by lua_save, so that it is kept only with
-- the save it goes with.
function save_player_file()
	local profile = current_profile()
	if profile and game_player then
		game_player:Save(player_file(profile))
	end
end

function on_game_menu(window, action, sender)
	click()
	save_and_quit(window)
end

function on_game_key(window, key, modifiers)
	if key == ESCAPE then
		save_and_quit(window)
	end
end

-- ---------------------------------------------------------------------------------------------
-- The end of a game: the last level won. The save goes (there is nothing left to continue), the
-- score is entered under the name the player confirms (the profile's name to start with), and
-- the scores show the new row.

-- The game state is left without a save, and the profile's save goes.
function end_saved_game(game)
	local state = ConvertToCGame(game)
	if state then
		state:SetNeedSaving(false)
	end
	local profile = current_profile()
	if profile then
		profile:ClearSave()
	end
end

function game_finished(game, player, level)
	end_saved_game(game)
	local profile = current_profile()
	finished_game = { score = player:GetGlobalScore(), level = tostring(level),
		satisfaction = player:GetOverallSatisfaction(), place = nil }
	if the_root:GetWidget("score_entry_dialog") then
		return -- a game read back at its end: the dialog came back with the screen
	end
	local dialog = open_dialog("score_entry_dialog")
	set_label(dialog, "score", text(170) .. finished_game.score)
	local name = ConvertToCEditWidget(dialog:GetWidget("name"))
	name:SetText(profile and profile:GetName() or text(98))
	name:SelectText(0, string.len(name:GetText()))
end

-- The game is over (no lives left): its save goes, the dialog shows the score and the place
-- it took in the table (place counts from 0; -1 when it did not enter), and leads to the menu.
function game_over_open(game, player, place)
	end_saved_game(game)
	local dialog = open_dialog("game_over_dialog")
	set_label(dialog, "score", text(170) .. player:GetGlobalScore())
	if place and place >= 0 then
		set_label(dialog, "place", text(193) .. (place + 1))
	end
end

-- A game read back at its end (board.lua calls this): its dialog came back with the screen or
-- opens again, and nothing is left to continue. A game over already entered its score.
function game_end_resume(game, player, finished, level)
	if finished then
		game_finished(game, player, level)
	elseif the_root:GetWidget("game_over_dialog") then
		end_saved_game(game)
	else
		game_over_open(game, player, -1)
	end
end

function on_game_over_menu(window, action, sender)
	click()
	window:Close()
	show_main_menu()
	game_player = nil
end

function on_score_entry_ok(window, action, sender)
	click()
	local name = trimmed(ConvertToCEditWidget(window:GetWidget("name")):GetText())
	if name == "" then
		name = text(98)
	end
	local game = finished_game
	game.place = records_manager():AddRecord(name, game.score, game.level, 0, game.satisfaction)
	window:Close()
	show_main_menu()
	game_player = nil
	open_dialog("scores_dialog")
end
