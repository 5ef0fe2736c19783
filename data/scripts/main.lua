-- Second phase of the start-up, run when loading has completed: every group is loaded, the
-- loading screen goes (the Init group is unloaded right after init returns), the screens are
-- read and the main menu comes up.

MENU_SONG = 1

function init(app, root, lua)
	the_app = app
	the_root = root
	the_lua = lua
	root:RemoveWidget(loading)
	loading = nil
	loader:LoadFile("templates\\menu.xml")
	loader:LoadFile("templates\\profile.xml")
	loader:LoadFile("templates\\options.xml")
	loader:LoadFile("templates\\scores.xml")
	loader:LoadFile("templates\\board.xml")
	loader:LoadFile("templates\\shop.xml")
	lua:LoadScript("scripts\\menu.lua")
	lua:LoadScript("scripts\\board.lua")
	lua:LoadScript("scripts\\shop.lua")
	local music = app.mMusicInterface
	if music:LoadMusic(MENU_SONG, "music\\menu.wav") then
		music:PlayMusic(MENU_SONG, 0, false)
	end
	show_main_menu()
end

function shutdown()
	the_app.mMusicInterface:StopAllMusic()
end

function on_switch_screen_mode()
	if options_window then
		ConvertToCCheckboxWidget(options_window:GetWidget("fullscreen")):Check(not the_app.mIsWindowed)
	end
end

-- The scripts' own part of a game save, in the file beside it: what the board's rules need to
-- go on with a level (its time limit, its state), as a persisted table of plain values (the
-- "data" mode: no functions, metatables or other objects are written or read). A file that is
-- missing, damaged or holds anything else leaves the level to go on with the rules' defaults; one
-- whose board state the rules refuse makes the whole save refused as damaged (lua_check_load).
SAVE_VERSION = 1

function lua_save(path)
	local saved = { version = SAVE_VERSION }
	if board_saved_state then
		saved.board = board_saved_state()
	end
	local ok, data = pcall(pluto.persist, {}, saved, "data")
	if not ok or not write_user_file(path, data) then
		error("The game's own state could not be saved to " .. path)
	end
	if save_player_file then
		save_player_file()
	end
end

-- The table the file holds, or nil (no file, a damaged one, another version).
local function read_saved(path)
	local data = read_user_file(path)
	if not data then
		return nil
	end
	local ok, saved = pcall(pluto.unpersist, {}, data, "data")
	if ok and type(saved) == "table" and saved.version == SAVE_VERSION then
		return saved
	end
	return nil
end

-- Before anything of a save is taken: why its file cannot go with the player read back (the
-- save is then refused as damaged), or nil.
function lua_check_load(path, player)
	local saved = read_saved(path)
	if saved and board_refused_state then
		return board_refused_state(saved.board, player)
	end
	return nil
end

function lua_load(path, root)
	the_root = root
	main_menu = nil
	local saved = read_saved(path)
	if saved and board_restore_state then
		board_restore_state(saved.board)
	end
end
