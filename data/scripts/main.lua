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

-- The script's own part of a game save: nothing yet beside the native one, which holds the
-- whole screen; the board's rules will keep their state here.
function lua_save(path)
end

function lua_load(path, root)
	the_root = root
end
