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

-- Whether a Lua expression is true in the game's machine; false and why otherwise.
function __pt_holds(expression)
	local compile = loadstring or load
	local chunk, err = compile("return " .. expression)
	if not chunk then
		return false, err
	end
	local ok, value = pcall(chunk)
	if not ok then
		return false, value
	end
	return value and true or false, expression
end
