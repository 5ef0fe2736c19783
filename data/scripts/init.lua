-- First phase of the start-up: only the resource groups Init and PreGeneral are loaded, so
-- nothing built here may name a picture, sound or font of the General group. The start-up
-- calls init(app, root, lua) once this file has run; main.lua redefines init for the second
-- phase, which runs when loading has completed.

function init(app, root, lua)
	the_app = app
	the_root = root
	the_lua = lua
	-- One loader for every screen; it watches its files when the game re-reads edited data.
	loader = CLoader(true)
	loader:LoadFile("templates\\common.xml")
	loader:LoadFile("templates\\loading.xml")
end

-- The string of the table with that number.
function text(id)
	return string_table():GetString(id)
end
