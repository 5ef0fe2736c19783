-- Every name of the game's script API called once, as a table of calls: {name, call, expected}.
-- The name is "Class" for a constructor, "Class:Member" for a member function, "Class.name" for
-- a property or constant and the plain name for a global function. A call returning a value is
-- checked against expected; where expected is absent, only "no error" is checked. The rows run
-- in order and share the objects in o. Written in the dialect the game's scripts use.

covered = {}
local failures = {}
local o = {}
local notes = ""
-- Expected where a call must give nil.
local NIL = {}

function note(text) notes = notes .. text .. ";" end
local function near(a, b) return math.abs(a - b) < 0.001 end
local function xy(v) return v.x .. "," .. v.y end
local function rect(r) return r.mX .. "," .. r.mY .. "," .. r.mWidth .. "," .. r.mHeight end
local function rgba(c) return c.mRed .. "," .. c.mGreen .. "," .. c.mBlue .. "," .. c.mAlpha end

-- The script functions native code calls.
function init_and_start_game(game, player) o.player = player; note("start:" .. game:GetId()) end
function on_game_focus(focus) note("focus:" .. tostring(focus)) end
function on_switch_screen_mode() note("mode") end
function shutdown() note("shutdown") end
function on_action(window, action, sender) note("action:" .. action) end
function lua_action(node, dt) note("lua_action") end
function emit(node) note("emit") end
function emit_with(node, param) note("emit:" .. param) end
function on_update(window, dt) window:ReturnResult(7) end

local function calls(env)
    local app = env.app
    return {
        -- string table, templates, loader
        {"string_table", function() o.strings = string_table(); return o.strings ~= nil end, true},
        {"CStringTable:CheckChanges", function() o.strings:CheckChanges() end},
        {"CStringTable:GetString", function() return o.strings:GetString(9001) end, "Quorvanta"},
        {"CStringTable:FormatByStringsID", function() return o.strings:FormatByStringsID("$9001!") end, "Quorvanta!"},
        {"CLoader", function() o.loader = CLoader(false); return o.loader ~= nil end, true},
        {"CLoader:LoadFile", function() o.loader:LoadFile(env.templates) end},
        {"CLoader:UpdateFileChanges", function() o.loader:UpdateFileChanges() end},
        {"CLoader:GetTemplate", function() o.tmpl = o.loader:GetTemplate("everything"); return o.loader:GetTemplate("none") end, NIL},
        {"CTemplate:Name", function() return o.tmpl:Name() end, "everything"},
        {"CTemplate:GetAttribute", function() return o.tmpl:GetAttribute("width") .. o.tmpl:GetAttribute("none") end, "400"},
        {"CTemplate:IsAttribute", function() return tostring(o.tmpl:IsAttribute("back")) .. tostring(o.tmpl:IsAttribute("x")) end, "truefalse"},
        {"CTemplate:GetFirstChild", function() o.children = o.tmpl:GetFirstChild(); return o.children ~= nil end, true},
        {"CChildIterator:Get", function() return o.children:Get():Name() end, "label_widget"},
        {"CChildIterator:Next", function() o.children:Next(); return o.children:Get():Name() end, "button_widget"},

        -- value types
        {"CRect", function() return rect(CRect()) .. ";" .. rect(CRect(1, 2, 3, 4)) end, "0,0,0,0;1,2,3,4"},
        {"CRect.mX", function() local r = CRect(); r.mX = 5; return r.mX end, 5},
        {"CRect.mY", function() local r = CRect(); r.mY = -5; return r.mY end, -5},
        {"CRect.mWidth", function() local r = CRect(); r.mWidth = 7.9; return r.mWidth end, 7},
        {"CRect.mHeight", function() local r = CRect(); r.mHeight = 8; return r.mHeight end, 8},
        {"CFRect", function() return rect(CFRect()) .. ";" .. rect(CFRect(1.5, 2, 3, 4)) end, "0,0,0,0;1.5,2,3,4"},
        {"CFRect.mX", function() local r = CFRect(); r.mX = 0.5; return r.mX end, 0.5},
        {"CFRect.mY", function() local r = CFRect(); r.mY = 1.5; return r.mY end, 1.5},
        {"CFRect.mWidth", function() local r = CFRect(); r.mWidth = 2.5; return r.mWidth end, 2.5},
        {"CFRect.mHeight", function() local r = CFRect(); r.mHeight = 3.5; return r.mHeight end, 3.5},
        {"CIntInsets", function() local i = CIntInsets(1, 2, 3, 4); return i.left .. i.top .. i.right .. i.bottom end, "1234"},
        {"CIntInsets.left", function() local i = CIntInsets(0, 0, 0, 0); i.left = 9; return i.left end, 9},
        {"CIntInsets.top", function() local i = CIntInsets(0, 0, 0, 0); i.top = 9; return i.top end, 9},
        {"CIntInsets.right", function() local i = CIntInsets(0, 0, 0, 0); i.right = 9; return i.right end, 9},
        {"CIntInsets.bottom", function() local i = CIntInsets(0, 0, 0, 0); i.bottom = 9; return i.bottom end, 9},
        {"CColor", function() return rgba(CColor(1, 2, 3)) .. ";" .. rgba(CColor(1, 2, 3, 4)) end, "1,2,3,255;1,2,3,4"},
        {"CColor.mRed", function() local c = CColor(0, 0, 0); c.mRed = 10; return c.mRed end, 10},
        {"CColor.mGreen", function() local c = CColor(0, 0, 0); c.mGreen = 10; return c.mGreen end, 10},
        {"CColor.mBlue", function() local c = CColor(0, 0, 0); c.mBlue = 10; return c.mBlue end, 10},
        {"CColor.mAlpha", function() local c = CColor(0, 0, 0); c.mAlpha = 10; return c.mAlpha end, 10},
        {"CColor:__eq", function()
            return tostring(CColor(1, 2, 3, 4) == CColor(1, 2, 3, 4)) .. tostring(CColor(1, 2, 3, 4) == CColor(1, 2, 3, 5))
        end, "truefalse"},

        -- image handle
        {"CImage", function() o.img = CImage("ICON"); return o.img:GetImageId() end, "ICON"},
        {"CImage.flags", function()
            return CImage.backward_animation .. CImage.mirrored .. CImage.stop_animation .. CImage.box_image
                .. CImage.center_pos .. "," .. (CImage.mirrored + CImage.box_image)
        end, "124816,10"},
        {"CImage:Resize", function() o.img:Resize(16, 12) end},
        {"CImage:GetSize", function() return xy(o.img:GetSize()) end, "16,12"},
        {"CImage:SetImage", function() o.img:SetImage("PANEL") end},
        {"CImage:GetImageId", function() return o.img:GetImageId() end, "PANEL"},
        {"CImage:GetImageSize", function() return xy(o.img:GetImageSize()) end, "40,30"},
        {"CImage:SetCenterPos", function() o.img:SetCenterPos(1.5, 2) end},
        {"CImage:GetCenterPos", function() return xy(o.img:GetCenterPos()) end, "1.5,2"},
        {"CImage:SetAngle", function() o.img:SetAngle(45) end},
        {"CImage:GetAngle", function() return o.img:GetAngle() end, 45},
        {"CImage:SetScale", function() o.img:SetScale(2) end},
        {"CImage:GetScale", function() return o.img:GetScale() end, 2},
        {"CImage:SetColor", function() o.img:SetColor(CColor(9, 8, 7, 6)) end},
        {"CImage:GetColor", function() return rgba(o.img:GetColor()) end, "9,8,7,6"},
        {"CImage:SetSourceRect", function() o.img:SetSourceRect(CRect(1, 2, 3, 4)) end},
        {"CImage:GetSourceRect", function() return rect(o.img:GetSourceRect()) end, "1,2,3,4"},
        {"CImage:SetFlags", function() o.img:SetFlags(CImage.mirrored) end},
        {"CImage:AddFlags", function() o.img:AddFlags(CImage.box_image) end},
        {"CImage:RemFlags", function() o.img:RemFlags(CImage.mirrored) end},
        {"CImage:GetFlags", function() return o.img:GetFlags() end, 8},
        {"CImage:IsAnimated", function() return o.img:IsAnimated() end, false},
        {"CImage:PlayAnimationTimes", function() o.img:PlayAnimationTimes(2) end},
        {"CImage:IsAnimating", function() return type(o.img:IsAnimating()) end, "boolean"},
        {"CImage:RandomizeTime", function() o.img:RandomizeTime() end},
        {"CImage:SetTime", function() o.img:SetTime(3) end},
        {"CImage:GetTime", function() return o.img:GetTime() end, 3},
        {"CImage:GetCurrentFrame", function() return o.img:GetCurrentFrame() end, 0},
        {"CImage:GetFrameCount", function() return o.img:GetFrameCount() >= 0 end, true},

        -- the Lua machine and the engine's services
        {"CLua:LoadScript", function() env.lua:LoadScript(env.helper); return helper_loaded end, "yes"},
        {"CLua:CheckFileChanges", function() env.lua:CheckFileChanges() end},
        {"CLua:RegisterSavedFunction", function() env.lua:RegisterSavedFunction("on_saved_probe") end},
        {"KivoWidgetManager", function() return CKivoWidgetAgent(env.wm) ~= nil end, true},
        {"KivoFont", function()
            local f = KivoFont()
            return f:GetHeight() .. f:StringWidth("abc") .. f:CharWidth("a") .. f:CharWidthKern(65, 66)
        end, "0000"},
        {"CFont", function() o.font = CFont("SANS"); return CFont("NONE"):GetFont() end, NIL},
        {"CFont:GetFont", function() o.kfont = o.font:GetFont(); return o.kfont:GetHeight() > 0 end, true},
        {"KivoFont:GetHeight", function() return o.kfont:GetHeight() > 0 end, true},
        {"KivoFont:StringWidth", function() return o.kfont:StringWidth("ab") > o.kfont:StringWidth("a") end, true},
        {"KivoFont:CharWidth", function() return o.kfont:CharWidth("a") == o.kfont:CharWidth(97) end, true},
        {"KivoFont:CharWidthKern", function() return o.kfont:CharWidthKern("b", "a") > 0 end, true},
        {"KivoResourceManager:ParseResourcesFile", function() return app.mResourceManager:ParseResourcesFile("missing.xml") end, false},
        {"KivoResourceManager:LoadResources", function() return app.mResourceManager:LoadResources("Test") end, true},
        {"KivoResourceManager:GetFont", function() return app.mResourceManager:GetFont("SANS"):GetHeight() > 0 end, true},

        -- the widget base classes
        {"CBaseWidget", function() o.base = CBaseWidget("base", 2); return o.base:GetId() end, "base"},
        {"CBaseWidget:GetParent", function() return o.base:GetParent() end, NIL},
        {"CBaseWidget:SetId", function() o.base:SetId("plain") end},
        {"CBaseWidget:GetId", function() return o.base:GetId() end, "plain"},
        {"CBaseWidget:GetTypeId", function() return o.base:GetTypeId() end, "CBaseWidget"},
        {"CBaseWidget:MoveTo", function() o.base:MoveTo(10, 20) end},
        {"CBaseWidget:Resize", function() o.base:Resize(30, 40) end},
        {"CBaseWidget:GetRect", function() return rect(o.base:GetRect()) end, "10,20,30,40"},
        {"CBaseWidget:Inside", function() return tostring(o.base:Inside(10, 20)) .. tostring(o.base:Inside(40, 20)) end, "truefalse"},
        {"CBaseWidget:SetLayer", function() o.base:SetLayer(4) end},
        {"CBaseWidget:GetLayer", function() return o.base:GetLayer() end, 4},
        {"CBaseWidget:Hide", function() o.base:Hide(true) end},
        {"CBaseWidget:IsVisible", function() return o.base:IsVisible() end, false},
        {"CBaseWidget:Disable", function() o.base:Disable(true) end},
        {"CBaseWidget:IsEnabled", function() return o.base:IsEnabled() end, false},
        {"CBaseWidget:SetModal", function() o.base:SetModal(true) end},
        {"CBaseWidget:IsModal", function() return o.base:IsModal() end, true},
        {"CBaseWidget:GetAbsPos", function() return xy(o.base:GetAbsPos()) end, "10,20"},

        -- windows and the root agent; every widget of the template window
        {"CLuaWindow", function()
            o.win = CLuaWindow(o.tmpl, env.lua)
            return o.win:GetId() .. "," .. CLuaWindow(env.lua, CImage("PANEL"), "made", 1):GetId()
        end, "everything,made"},
        {"CWidgetComposition:AddWidget", function() env.root:AddWidget(o.win); o.win:AddWidget(o.base) end},
        {"CWidgetComposition:GetWidget", function() return o.win:GetWidget("plain"):GetId() end, "plain"},
        {"CWidgetComposition:RemoveWidget", function()
            local other = CBaseWidget("other", 0)
            o.win:AddWidget(other)
            return tostring(o.win:RemoveWidget(other)) .. tostring(o.win:RemoveWidget("plain"))
                .. tostring(o.win:RemoveWidget("missing"))
        end, "truetruefalse"},
        {"CWidgetComposition:OnAction", function() o.win:SetGenericActionHandler("on_action"); o.win:OnAction("poke", nil) end},
        {"CLuaWindow:SetGenericActionHandler", function() return notes end, "action:poke;"},
        {"CLuaWindow:SetActionHandler", function()
            o.win:SetActionHandler("on_action", "image", "pressed")
            o.win:OnAction("pressed", o.win:GetWidget("image"))
            return notes
        end, "action:poke;action:pressed;"},
        {"CLuaWindow:SetUpdateHandler", function() o.win:SetUpdateHandler("on_update") end},
        {"CBaseWindow:WaitForResult", function() local r = o.win:WaitForResult(false); o.win:SetUpdateHandler(""); return r end, 7},
        {"CBaseWindow", function()
            o.box = CBaseWindow(CImage("PANEL"), "box", 0)
            return CBaseWindow(o.loader:GetTemplate("menu_screen")):GetId() .. "," .. o.box:GetRect().mWidth
        end, "menu,40"},
        {"CBaseWindow:ReturnResult", function() env.root:AddWidget(o.box); o.box:ReturnResult(5); return o.box:WaitForResult(false) end, 5},
        {"CBaseWindow:Close", function() o.box:Close() end},
        {"CWidgetComposition:ClearWidgets", function()
            local w = CBaseWindow(CImage("PANEL"), "w", 0)
            w:AddWidget(CBaseWidget("a", 0))
            w:ClearWidgets()
            return w:GetWidget("a")
        end, NIL},
        {"CKivoWidgetAgent", function() o.agent = CKivoWidgetAgent(env.wm); return o.agent:GetParent() end, NIL},
        {"CKivoWidgetAgent:Pause", function() o.agent:Pause(true); o.agent:Pause(false); o.agent:Pause(false) end},
        {"CKivoWidgetAgent:ClearWidgetManager", function() o.agent:ClearWidgetManager() end},
        {"CKivoWidgetAgent:SetWidgetManager", function() o.agent:SetWidgetManager(env.wm); o.agent:ClearWidgetManager() end},

        {"ConvertToCWidgetComposition", function()
            return ConvertToCWidgetComposition(o.win:GetWidget("button")):GetId() .. tostring(ConvertToCWidgetComposition(o.win:GetWidget("label")))
        end, "buttonnil"},
        {"ConvertToCBaseWindow", function() return ConvertToCBaseWindow(env.root:GetWidget("everything")):GetId() end, "everything"},
        {"ConvertToCLuaWindow", function() return ConvertToCLuaWindow(o.win:GetWidget("label")) end, NIL},
        {"ConvertToCImageWidget", function() o.image = ConvertToCImageWidget(o.win:GetWidget("image")); return o.image:GetId() end, "image"},
        {"ConvertToCLabelWidget", function() o.label = ConvertToCLabelWidget(o.win:GetWidget("label")); return o.label:GetId() end, "label"},
        {"ConvertToCButtonWidget", function()
            o.button = ConvertToCButtonWidget(o.win:GetWidget("button"))
            return o.button:GetId() .. tostring(ConvertToCButtonWidget(o.label))
        end, "buttonnil"},
        {"ConvertToCCheckboxWidget", function() o.check = ConvertToCCheckboxWidget(o.win:GetWidget("check")); return o.check:GetId() end, "check"},
        {"ConvertToCEditWidget", function() o.edit = ConvertToCEditWidget(o.win:GetWidget("edit")); return o.edit:GetId() end, "edit"},
        {"ConvertToCSliderWidget", function() o.slider = ConvertToCSliderWidget(o.win:GetWidget("slider")); return o.slider:GetId() end, "slider"},
        {"ConvertToCListWidget", function() o.list = ConvertToCListWidget(o.win:GetWidget("list")); return o.list:GetId() end, "list"},
        {"ConvertToCFlashWidget", function() o.flash = ConvertToCFlashWidget(o.win:GetWidget("flash")); return o.flash:GetId() end, "flash"},
        {"ConvertToCScrollWidget", function() o.scroll = ConvertToCScrollWidget(o.win:GetWidget("scroll")); return o.scroll:GetId() end, "scroll"},
        {"ConvertToCFlashHintWidget", function() return ConvertToCFlashHintWidget(o.win) end, NIL},

        -- button
        {"CButtonWidget", function()
            return CButtonWidget(CImage("PANEL"), o.font, "Go", "b", 0):GetId() .. CButtonWidget(o.loader:GetTemplate("menu_screen")):GetId()
        end, "bmenu"},
        {"CButtonWidget.states", function()
            return CButtonWidget.normal .. CButtonWidget.over .. CButtonWidget.pressed .. CButtonWidget.disabled .. CButtonWidget.state_count
        end, "01234"},
        {"CButtonWidget:DisableButton", function() o.button:DisableButton(true) end},
        {"CButtonWidget:GetState", function() return o.button:GetState() end, 3},
        {"CButtonWidget:SetText", function() local w = o.button:GetRect().mWidth; o.button:SetText("A much wider caption", 0); return o.button:GetRect().mWidth > w end, true},
        -- checkbox
        {"CCheckboxWidget", function() return CCheckboxWidget(CImage("ICON"), o.font, "Tick", "c", 0):GetId() end, "c"},
        {"CCheckboxWidget.positions", function()
            return CCheckboxWidget.pos_left .. CCheckboxWidget.pos_right .. CCheckboxWidget.pos_top .. CCheckboxWidget.pos_bottom
        end, "0123"},
        {"CCheckboxWidget:SetLabelColor", function() o.check:SetLabelColor(CColor(1, 2, 3)) end},
        {"CCheckboxWidget:SetLabelDistance", function() o.check:SetLabelDistance(4) end},
        {"CCheckboxWidget:SetLabelPos", function() o.check:SetLabelPos(CCheckboxWidget.pos_left) end},
        {"CCheckboxWidget:Check", function() o.check:Check(true) end},
        {"CCheckboxWidget:IsChecked", function() return o.check:IsChecked() end, true},
        -- edit
        {"CEditWidget", function() return CEditWidget(o.tmpl:GetFirstChild():Get()):GetId() end, "label"},
        {"CEditWidget.colours", function() return CEditWidget.color_text .. CEditWidget.color_selected_text .. CEditWidget.color_selection end, "012"},
        {"CEditWidget:SetColor", function() o.edit:SetColor(CEditWidget.color_selection, CColor(0, 128, 0)) end},
        {"CEditWidget:Activate", function() o.edit:Activate(true); o.edit:Activate(false) end},
        {"CEditWidget:SetText", function() o.edit:SetText("hello world") end},
        {"CEditWidget:GetText", function() return o.edit:GetText() end, "hello world"},
        {"CEditWidget:SelectText", function() o.edit:SelectText(2, 8) end},
        {"CEditWidget:SetJustification", function() o.edit:SetJustification(1) end},
        -- image widget
        {"CImageWidget", function()
            return CImageWidget("ICON", "i1", 0):GetId() .. CImageWidget(CImage("ICON"), "i2", 0):GetId()
                .. CImageWidget(o.tmpl:GetFirstChild():Get()):GetId()
        end, "i1i2label"},
        {"CImageWidget:SetImage", function() o.image:SetImage("PANEL"); o.image:SetImage(CImage("ICON")) end},
        {"CImageWidget:GetImage", function() o.image:GetImage():SetColor(CColor(255, 0, 0)); return rgba(o.image:GetImage():GetColor()) end, "255,0,0,255"},
        -- label
        {"CLabelWidget", function() return CLabelWidget(o.font, "text", CLabelWidget.wrap_text, "l", 0):GetText() end, "text"},
        {"CLabelWidget.flags", function() return CLabelWidget.wrap_text .. CLabelWidget.fit_size .. CLabelWidget.single_line end, "124"},
        {"CLabelWidget:SetText", function() o.label:SetText("$9001 rules") end},
        {"CLabelWidget:GetText", function() return o.label:GetText() end, "Quorvanta rules"},
        {"CLabelWidget:SetJustification", function() o.label:SetJustification(1) end},
        {"CLabelWidget:GetJustification", function() return o.label:GetJustification() end, 1},
        {"CLabelWidget:SetColor", function() o.label:SetColor(CColor(1, 2, 3)) end},
        {"CLabelWidget:GetColor", function() return rgba(o.label:GetColor()) end, "1,2,3,255"},
        {"CLabelWidget:SetFlags", function() o.label:SetFlags(CLabelWidget.wrap_text) end},
        {"CLabelWidget:AddFlags", function() o.label:AddFlags(CLabelWidget.single_line) end},
        {"CLabelWidget:RemFlags", function() o.label:RemFlags(CLabelWidget.wrap_text) end},
        {"CLabelWidget:GetFlags", function() return o.label:GetFlags() end, 4},
        -- slider
        {"CSliderWidget", function() return CSliderWidget(o.loader:GetTemplate("menu_screen")):GetId() end, "menu"},
        {"CSliderWidget:SetLabelColor", function() o.slider:SetLabelColor(CColor(200, 0, 0)) end},
        {"CSliderWidget:SetLabelDistance", function() o.slider:SetLabelDistance(6) end},
        {"CSliderWidget:SetValue", function() o.slider:SetValue(3) end},
        {"CSliderWidget:GetValue", function() return o.slider:GetValue() end, 1},
        -- hyperlink
        {"CHyperlinkWidget", function()
            o.link = CHyperlinkWidget(o.font, "link", "h", 0)
            return o.link:GetId() .. CHyperlinkWidget(o.loader:GetTemplate("menu_screen")):GetId()
        end, "hmenu"},
        {"CHyperlinkWidget:SetJustification", function() o.link:SetJustification(-1) end},
        {"CHyperlinkWidget:GetJustification", function() return o.link:GetJustification() end, -1},
        {"CHyperlinkWidget:SetColor", function() o.link:SetColor(1, CColor(0, 0, 200)) end},
        -- list
        {"CListWidget", function() return CListWidget(o.loader:GetTemplate("menu_screen")):EnumLines() end, 0},
        {"CListWidget.colours", function()
            return CListWidget.text_normal .. CListWidget.text_selected .. CListWidget.text_over .. CListWidget.selection
        end, "0123"},
        {"CListWidget:AddLine", function() o.list:AddLine("cyan") end},
        {"CListWidget:EnumLines", function() return o.list:EnumLines() end, 4},
        {"CListWidget:GetLine", function() return o.list:GetLine(3) end, "cyan"},
        {"CListWidget:SelectLine", function() o.list:SelectLine(2) end},
        {"CListWidget:SelectedLine", function() return o.list:SelectedLine() end, 2},
        {"CListWidget:FindLine", function() return o.list:FindLine("green") .. "," .. o.list:FindLine("mauve") end, "1,-1"},
        {"CListWidget:RemoveLine", function() o.list:RemoveLine(0); return o.list:GetLine(o.list:SelectedLine()) end, "blue"},
        {"CListWidget:SetLine", function() o.list:SetLine(0, "lime"); return o.list:GetLine(0) end, "lime"},
        {"CListWidget:SetJustification", function() o.list:SetJustification(0) end},
        {"CListWidget:SetColor", function() o.list:SetColor(CListWidget.selection, CColor(1, 1, 1)) end},
        {"CListWidget:ClearLines", function() o.list:ClearLines(); return o.list:EnumLines() end, 0},
        -- Flash widget and hint
        {"CFlashWidget", function() return CFlashWidget("movies\\intro.swf", "f", 0):GetId() .. CFlashWidget(o.loader:GetTemplate("menu_screen")):GetId() end, "fmenu"},
        {"CFlashWidget:PlayFlash", function() o.flash:PlayFlash("movies\\other.swf", false) end},
        {"CFlashHintWidget", function()
            o.hint = CFlashHintWidget(o.loader:GetTemplate("hint_window"))
            env.root:AddWidget(o.hint)
            return CFlashHintWidget(CImage("PANEL"), CImage("ICON"), CImage("ICON"), "movies\\hint.swf", env.lua, "h", 0):GetId()
        end, "h"},
        {"CFlashHintWidget:PlayFlash", function() o.hint:PlayFlash("movies\\hint.swf") end},
        {"CFlashHintWidget:SetInsets", function() o.hint:SetInsets(CIntInsets(4, 3, 2, 1)) end},
        {"CFlashHintWidget:PointHintTo", function() o.hint:PointHintTo(50, 60) end},
        {"CFlashHintWidget:SetArrowOffset", function() o.hint:SetArrowOffset(5) end},
        -- scroll
        {"CScrollWidget", function()
            return CScrollWidget(CImage("PANEL"), CImage("ICON"), CImage("ICON"), CImage("ICON"), "s", 0):GetId()
                .. CScrollWidget(o.loader:GetTemplate("menu_screen")):GetId()
        end, "smenu"},
        {"CScrollWidget:SetMaxValue", function() o.scroll:SetMaxValue(4) end},
        {"CScrollWidget:GetMaxValue", function() return o.scroll:GetMaxValue() end, 4},
        {"CScrollWidget:SetPageSize", function() o.scroll:SetPageSize(1) end},
        {"CScrollWidget:GetPageSize", function() return o.scroll:GetPageSize() end, 1},
        {"CScrollWidget:SetValue", function() o.scroll:SetValue(3.5) end},
        {"CScrollWidget:GetValue", function() return o.scroll:GetValue() end, 3},
        -- cursor functions
        {"SetCursor", function() SetCursor(1, true) end},
        {"ApplyCursor", function() ApplyCursor() end},

        -- the game group: casts, constants, loading, music
        {"ConvertToCStripeArea", function() o.area = ConvertToCStripeArea(o.win:GetWidget("area")); return o.area:GetId() end, "area"},
        {"ConvertToCPipeline", function() o.pipeline = ConvertToCPipeline(o.win:GetWidget("pipeline")); return o.pipeline:GetId() end, "pipeline"},
        {"ConvertToCDiscard", function() o.discard = ConvertToCDiscard(o.win:GetWidget("discard")); return o.discard:GetId() end, "discard"},
        {"ConvertToCShopButton", function() o.shop = ConvertToCShopButton(o.win:GetWidget("shop")); return o.shop:GetId() end, "shop"},
        {"ConvertToCGame", function() return ConvertToCGame(o.win) end, NIL},
        {"load_constants", function() load_constants("properties\\constants.xml") end},
        {"get_number", function() return get_number("look", "speed") end, 2.5},
        {"get_string", function() return get_string("look", "speed") .. get_string("none", "x") end, "2.5"},
        {"get_color", function() return rgba(get_color("look", "tint")) end, "10,20,30,200"},
        {"__start_loading", function() __start_loading() end},
        {"CLoading", function() o.loading = CLoading(o.loader:GetTemplate("loading_screen"), env.lua, 100, 200); return o.loading:GetId() end, "loading"},
        {"CLoading:AddSplash", function() o.loading:AddSplash("PANEL") end},
        {"KivoMusicInterface:LoadMusic", function() o.music = app.mMusicInterface; return o.music:LoadMusic(1, "music\\none.ogg") end, false},
        {"KivoMusicInterface:PlayMusic", function() o.music:PlayMusic(1, 0, false) end},
        {"KivoMusicInterface:StopMusic", function() o.music:StopMusic(1) end},
        {"KivoMusicInterface:StopAllMusic", function() o.music:StopAllMusic() end},
        {"KivoMusicInterface:FadeIn", function() o.music:FadeIn(1, 0, 0.1, true) end},
        {"KivoMusicInterface:FadeInPlaying", function() o.music:FadeInPlaying(1, 0.1) end},
        {"KivoMusicInterface:FadeOut", function() o.music:FadeOut(1, true, 0.1) end},
        {"KivoMusicInterface:IsPlaying", function() return o.music:IsPlaying(1) end, false},
        {"KivoMusicInterface:SetVolume", function() o.music:SetVolume(0.5) end},
        {"KivoMusicInterface:SetSongVolume", function() o.music:SetSongVolume(1, 0.5) end},
        {"CShopButton:SetFrontImage", function() o.shop:SetFrontImage("RED") end},
        {"CShopButton:DisableButton", function() o.shop:DisableButton(true); o.shop:DisableButton(false) end},
        {"CShopButton:Buy", function() o.shop:Buy(true) end},

        -- application states
        {"CGame", function() notes = ""; o.game = CGame(o.loader:GetTemplate("game_screen"), env.lua); return notes end, "start:game;"},
        {"CGame:SetNeedSaving", function() o.game:SetNeedSaving(false) end},
        {"CMainMenu", function() o.menu = CMainMenu(o.loader:GetTemplate("menu_screen"), env.lua); return ConvertToCGame(o.menu) end, NIL},
        {"CAppState:SetPause", function() o.game:SetPause(true) end},
        {"CAppState:IsPaused", function() return o.game:IsPaused() end, true},
        {"CAppState:GotFocus", function() notes = ""; o.game:GotFocus() end},
        {"CAppState:LostFocus", function() o.game:LostFocus(); return notes end, "focus:true;focus:false;"},

        -- shapes and board pieces
        {"CShape", function() o.shape = CShape(1, CColor(10, 20, 30)); return o.shape:GetShapeID() end, 1},
        {"CShape:GetShapeColor", function() return rgba(o.shape:GetShapeColor()) end, "10,20,30,255"},
        {"CShape:GetShapeID", function() return o.shape:GetShapeID() end, 1},
        {"CShape:GetType", function() return o.shape:GetType() end, "CShape"},
        {"CShape:IsEqualID", function() return tostring(o.shape:IsEqualID(1)) .. tostring(o.shape:IsEqualID(2)) end, "truefalse"},
        {"CShape:GetImage", function() return o.shape:GetImage():GetImageId() ~= nil end, true},
        {"CShape:SetBonusScore", function() o.shape:SetBonusScore(2.5) end},
        {"CShape:GetBonusScore", function() return o.shape:GetBonusScore() end, 2.5},
        {"CShape:OnPickupShape", function() o.shape:OnPickupShape() end},
        {"CShape:OnInsertShape", function() o.shape:OnInsertShape() end},
        {"CSwitchShape", function() o.switch = CSwitchShape(100, CColor(1, 2, 3)); return o.switch:GetType() end, "CSwitchShape"},
        {"CSwitchShape:AddID", function() o.switch:AddID(1); o.switch:AddID(2) end},
        {"CSwitchShape:OnPickupShape", function() o.switch:OnPickupShape() end},
        {"CFillShape", function() o.fill = CFillShape(100); return o.fill:GetType() end, "CFillShape"},
        {"CFillShape:AddColor", function() o.fill:AddColor(CColor(255, 0, 0)); o.fill:AddColor(CColor(0, 0, 255)) end},
        {"CFillShape:OnPickupShape", function() o.fill:OnPickupShape() end},
        {"CPipeline:SetLua", function() o.pipeline:SetLua(env.lua) end},
        {"CPipeline:AddShape", function() o.pipeline:AddShape(CShape(1, CColor(1, 1, 1))); o.pipeline:AddShape(CShape(2, CColor(2, 2, 2))) end},
        {"CPipeline:EnumShapes", function() return o.pipeline:EnumShapes() end, 2},
        {"CPipeline:GetShape", function() return o.pipeline:GetShape(1):GetShapeID() .. tostring(o.pipeline:GetShape(5)) end, "2nil"},
        {"CPipeline:GetShapeNumber", function() return o.pipeline:GetShapeNumber(o.pipeline:GetShape(1)) end, 1},
        {"CPipeline:RemoveShape", function() o.pipeline:RemoveShape(o.pipeline:GetShape(1)); return o.pipeline:EnumShapes() end, 1},
        {"CPipeline:RemoveFirstShape", function() o.pipeline:RemoveFirstShape(); return o.pipeline:EnumShapes() end, 0},
        {"CPipeline:HideShapes", function() o.pipeline:HideShapes(100) end},
        {"CPipeline:Clear", function() o.pipeline:AddShape(CShape(1, CColor(1, 1, 1))); o.pipeline:Clear(); return o.pipeline:EnumShapes() end, 0},
        {"CHole", function() o.hole = CHole(1); o.hole:Resize(8, 8); return o.hole:GetShapeID() end, 1},
        {"CHole:GetShapeID", function() return o.hole:GetShapeID() end, 1},
        {"CHole:Empty", function() return o.hole:Empty() end, true},
        {"CHole:InsertShape", function() return o.hole:InsertShape(CShape(1, CColor(4, 5, 6))) end, true},
        {"CHole:GetShapeColor", function() return rgba(o.hole:GetShapeColor()) end, "4,5,6,255"},
        {"CHole:Mark", function() o.marked = CHole(2); o.marked:Mark() end},
        {"CHole:IsMarked", function() return o.marked:IsMarked() end, true},
        {"CHole:InsertShapeInMarked", function() o.marked:InsertShapeInMarked(CShape(2, CColor(1, 1, 1))) end},
        {"CHole:GetBonus", function() return o.hole:GetBonus() end, NIL},
        {"CBonus", function() o.bonus = CBonus(100, 100, 1000, "star"); return CBonus():GetBonusID() end, "none"},
        {"CBonus:GetBonusID", function() return o.bonus:GetBonusID() end, "star"},
        {"CBonus:IsEnabled", function() return o.bonus:IsEnabled() end, true},
        {"CHole:SetBonus", function() o.marked:SetBonus(o.bonus); return o.marked:GetBonus():GetBonusID() end, "star"},
        {"CHole:Flash", function() o.marked:Flash(100, CColor(0, 0, 0), CColor(255, 255, 255)) end},
        {"CHole:StopFlash", function() o.marked:StopFlash(true) end},
        {"CDiscard:SetLua", function() o.discard:SetLua(env.lua) end},
        {"CDiscard:IsReady", function() return o.discard:IsReady() end, true},
        {"CDiscard:DiscardShape", function() o.discard:DiscardShape(CShape(1, CColor(1, 1, 1))) end},
        {"CDiscard:Pause", function() o.discard:Pause(); return o.discard:IsReady() end, false},
        {"CStripe", function() o.stripe = CStripe(40); o.stripe:Resize(100, 8); return o.stripe:GetSpeed() end, 40},
        {"CStripe:InsertHole", function() o.stripe:InsertHole(CHole(1)) end},
        {"CStripe:EnumHoles", function() return o.stripe:EnumHoles() end, 1},
        {"CStripe:GetHole", function() return o.stripe:GetHole(0):GetShapeID() .. tostring(o.stripe:GetHole(1)) end, "1nil"},
        {"CStripe:GetHoleNumber", function() return o.stripe:GetHoleNumber(o.stripe:GetHole(0)) end, 0},
        {"CStripe:IsFullStripe", function() return o.stripe:IsFullStripe() end, false},
        {"CStripe:SetLua", function() o.stripe:SetLua(env.lua) end},
        {"CStripe:GenerateImage", function() o.stripe:GenerateImage() end},
        {"CStripe:GetSpeed", function() return o.stripe:GetSpeed() end, 40},
        {"CStripeArea:InsertStripe", function() o.area:InsertStripe(o.stripe) end},
        {"CStripeArea:EnumStripes", function() return o.area:EnumStripes() end, 1},
        {"CStripeArea:GetStripe", function() return o.area:GetStripe(0):GetSpeed() .. tostring(o.area:GetStripe(1)) end, "40nil"},
        {"CStripeArea:GetStripeNum", function() return o.area:GetStripeNum(o.stripe) end, 0},
        {"CStripeArea:HasFreeHoles", function() return o.area:HasFreeHoles(1, false) end, true},
        {"CStripeArea:CountFreeHoles", function() return o.area:CountFreeHoles(1) end, 1},
        {"CStripeArea:StartPlay", function() o.area:StartPlay() end},
        {"CStripeArea:IsPlaying", function() return type(o.area:IsPlaying()) end, "boolean"},
        {"CStripeArea:FlashHoles", function() o.area:FlashHoles(1000, 100, CColor(0, 0, 0), CColor(9, 9, 9)) end},
        {"CStripeArea:ChangeFlashID", function() o.area:ChangeFlashID(1) end},
        {"CStripeArea:StopFlash", function() o.area:StopFlash(true) end},
        {"CStripeArea:Pause", function() o.area:Pause(100, 100) end},
        {"CStripeArea:IsPaused", function() return type(o.area:IsPaused()) end, "boolean"},
        {"CStripeArea:PlayGrayscaleEffect", function() o.area:PlayGrayscaleEffect(100) end},
        {"CStripeArea:Unpause", function() o.area:Unpause() end},
        {"CStripeArea:EndPlay", function() o.area:EndPlay() end},
        {"CStripeArea:RemoveStripe", function() o.area:RemoveStripe(o.stripe); return o.area:EnumStripes() end, 0},
        {"CStripeArea:Clear", function() o.area:Clear(); return o.area:EnumStripes() end, 0},
        {"keycodes.KEYCODE_SPACE", function() return keycodes.KEYCODE_SPACE end, 32},
        {"PurgeShapes", function() PurgeShapes() end},
        {"CSatisfactionView:ShowSatisfaction", function() o.gauge = ConvertToCSatisfactionView(o.win:GetWidget("gauge")); o.gauge:ShowSatisfaction(100, 50) end},
        {"CSatisfactionView:SetSatisfaction", function() o.gauge:SetSatisfaction(70, true) end},
        {"CSatisfactionView:HideSatisfaction", function() o.gauge:HideSatisfaction(100) end},

        -- the engine and particle group
        {"ConvertToCAmuletPlace", function() o.place = ConvertToCAmuletPlace(o.win:GetWidget("amulet")); return o.place:GetId() end, "amulet"},
        {"ConvertToCSatisfactionView", function() return ConvertToCSatisfactionView(o.place) end, NIL},
        {"ConvertToCParticleWidget", function() return ConvertToCParticleWidget(CParticleWidget()):GetId() end, ""},
        {"CParticleNode", function()
            o.node = CParticleNode()
            return type(CParticleNode) .. CParticleNode(CLuaEmitter(env.lua, "emit", 100), true):GetParticleNumber()
        end, "function0"},
        {"CTextParticleNode", function()
            return CTextParticleNode("text", "SANS"):GetScale() .. CTextParticleNode():GetScale()
                .. CTextParticleNode(CLuaEmitter(env.lua, "emit", 100), "t", "SANS", false):GetScale()
        end, "111"},
        {"CShapeParticleNode", function()
            return CShapeParticleNode(1, CColor(1, 2, 3)):GetScale() .. CShapeParticleNode():GetScale()
                .. CShapeParticleNode(CLuaEmitter(env.lua, "emit", 100), 1, CColor(1, 2, 3), false):GetScale()
        end, "111"},
        {"CParticleNode:SetLifetime", function() o.node:SetLifetime(500) end},
        {"CParticleNode:GetLifetime", function() return o.node:GetLifetime() end, 500},
        {"CParticleNode:GetLifeCounter", function() return o.node:GetLifeCounter() end, 0},
        {"CParticleNode:SetAngle", function() o.node:SetAngle(30) end},
        {"CParticleNode:GetAngle", function() return o.node:GetAngle() end, 30},
        {"CParticleNode:SetSize", function() o.node:SetSize(CFloatVector(4, 5)) end},
        {"CParticleNode:GetSize", function() return xy(o.node:GetSize()) end, "4,5"},
        {"CParticleNode:SetScale", function() o.node:SetScale(1.5) end},
        {"CParticleNode:GetScale", function() return o.node:GetScale() end, 1.5},
        {"CParticleNode:SetPosition", function() o.node:SetPosition(CFloatVector(10, 20)) end},
        {"CParticleNode:GetPosition", function() return xy(o.node:GetPosition()) end, "10,20"},
        {"CParticleNode:GetPrevPosition", function() return o.node:GetPrevPosition() ~= nil end, true},
        {"CParticleNode:SetSpeed", function() o.node:SetSpeed(CFloatVector(1, 0)) end},
        {"CParticleNode:GetSpeed", function() return xy(o.node:GetSpeed()) end, "1,0"},
        {"CParticleNode:SetAccel", function() o.node:SetAccel(CFloatVector(0, 2)) end},
        {"CParticleNode:GetAccel", function() return xy(o.node:GetAccel()) end, "0,2"},
        {"CParticleNode:SetImage", function() o.node:SetImage("ICON") end},
        {"CParticleNode:GetImage", function() return o.node:GetImage():GetImageId() end, "ICON"},
        {"CParticleNode:SetEternal", function() o.node:SetEternal(true) end},
        {"CParticleNode:IsEternal", function() return o.node:IsEternal() end, true},
        {"CParticleNode:SetColor", function() o.node:SetColor(CColor(1, 2, 3, 4)) end},
        {"CParticleNode:GetColor", function() return rgba(o.node:GetColor()) end, "1,2,3,4"},
        {"CParticleNode:SetDrawMode", function() o.node:SetDrawMode(true) end},
        {"CParticleNode:InsertParticle", function() o.node:InsertParticle(CParticleNode()) end},
        {"CParticleNode:GetParticleNumber", function() return o.node:GetParticleNumber() end, 1},
        {"CParticleNode:GetParticle", function() return tostring(o.node:GetParticle(0) ~= nil) .. tostring(o.node:GetParticle(1)) end, "truenil"},
        {"CParticleNode:AddAction", function() o.action = CLuaAction(env.lua, "lua_action"); o.node:AddAction(o.action) end},
        {"CParticleNode:Start", function() o.node:Start() end},
        {"CParticleNode:Update", function() notes = ""; o.node:Update(10); return notes end, "lua_action;"},
        {"CParticleNode:Stop", function() o.node:Stop() end},
        {"CParticleNode:IsDead", function() return o.node:IsDead() end, false},
        {"CParticleNode:Destroy", function() o.node:Destroy() end},
        {"CParticleWidget", function() o.pwidget = CParticleWidget("fx", 3); return o.pwidget:GetId() end, "fx"},
        {"CParticleWidget:AddParticleNode", function() o.pwidget:AddParticleNode(CParticleNode()) end},
        {"CParticleWidget:GetParticleNode", function() return tostring(o.pwidget:GetParticleNode(0) ~= nil) .. tostring(o.pwidget:GetParticleNode(1)) end, "truenil"},
        {"CParticleWidget:Start", function() o.pwidget:Start() end},
        {"CParticleWidget:Update", function() o.pwidget:Update(10) end},
        {"CParticleWidget:Stop", function() o.pwidget:Stop() end},
        {"CParticleWidget:Destroy", function() o.pwidget:Destroy() end},
        {"CParticleAction:OnceActionTime", function() o.action:OnceActionTime(10) end},
        {"CParticleAction:PeriodActionTime", function() o.action:PeriodActionTime(0, 100, 10) end},
        {"CParticleAction:StartActionTime", function() o.action:StartActionTime(0) end},
        {"CParticleAction:EndActionTime", function() o.action:EndActionTime(1000) end},
        {"CParticleAction:Do", function() notes = ""; o.action:Do(CParticleNode(), 10); return notes end, "lua_action;"},
        {"CMoveAction", function() return CMoveAction() ~= nil end, true},
        {"CLineMoveAction", function() return CLineMoveAction(CFloatVector(0, 0), CFloatVector(1, 1)) ~= nil end, true},
        {"CDieOnChildDiesAction", function() return CDieOnChildDiesAction() ~= nil end, true},
        {"CLuaAction", function() return CLuaAction(env.lua, "lua_action") ~= nil end, true},
        {"CLuaStringAction", function()
            local n = CParticleNode()
            n:AddAction(CLuaStringAction(env.lua, "note('string action')"))
            n:Start(); notes = ""; n:Update(10)
            return notes
        end, "string action;"},
        {"CBezierMoveAction", function() return CBezierMoveAction(CFloatVector(0, 0), CFloatVector(1, 1), CFloatVector(2, 2), CFloatVector(3, 3)) ~= nil end, true},
        {"CShapeAmuletMoveAction", function() return CShapeAmuletMoveAction(CFloatVector(0, 0), CFloatVector(1, 1), CFloatVector(2, 2), CFloatVector(3, 3)) ~= nil end, true},
        {"CFadeAction", function() return CFadeAction(255, 0) ~= nil end, true},
        {"CCycleFadeAction", function() return CCycleFadeAction(100, 0.5) ~= nil end, true},
        {"CScaleAction", function() return CScaleAction(1, 2) ~= nil end, true},
        {"CChangeSizeAction", function() return CChangeSizeAction(CFloatVector(1, 1), CFloatVector(2, 2)) ~= nil end, true},
        {"CColorAction", function() return CColorAction(CColor(0, 0, 0), CColor(255, 255, 255), 100) ~= nil end, true},
        {"CRotateAction", function() return CRotateAction(90) ~= nil end, true},
        {"CMaskMoveAction", function() return CMaskMoveAction(1) ~= nil end, true},
        {"CSpiralMoveAction", function() return CSpiralMoveAction(CFloatVector(0, 0), CFloatVector(5, 5), 1, true) ~= nil end, true},
        {"CLuaEmitter", function() o.emitter = CLuaEmitter(env.lua, "emit", 10); return o.emitter ~= nil end, true},
        {"CParticleEmitter:Start", function() o.emitter:Start() end},
        {"CParticleEmitter:Update", function() notes = ""; o.emitter:Update(20) end},
        {"CParticleEmitter:Emit", function() notes = ""; o.emitter:Emit(CParticleNode()); return notes end, "emit;"},
        {"CParticleEmitter:Stop", function() o.emitter:Stop() end},
        {"CLuaParamStringEmitter", function()
            local e = CLuaParamStringEmitter(env.lua, "emit_with", "p", 10)
            e:Start(); e:Update(20); notes = ""; e:Emit(CParticleNode()); return notes
        end, "emit:p;"},
        {"CFloatVector", function() return xy(CFloatVector()) .. ";" .. xy(CFloatVector(1.5, -2)) end, "0,0;1.5,-2"},
        {"CFloatVector.x", function() local v = CFloatVector(); v.x = 3; return v.x end, 3},
        {"CFloatVector.y", function() local v = CFloatVector(); v.y = 4; return v.y end, 4},
        {"CFloatVector:__add", function() return xy(CFloatVector(1, 2) + CFloatVector(3, 4)) end, "4,6"},
        {"CFloatVector:__sub", function() return xy(CFloatVector(1, 2) - CFloatVector(3, 5)) end, "-2,-3"},
        {"CFloatVector:__mul", function() return xy(CFloatVector(1, 2) * 2) end, "2,4"},
        {"CFloatVector:__div", function() return xy(CFloatVector(2, 4) / 2) end, "1,2"},
        {"CFloatVector:__unm", function() return xy(-CFloatVector(1, -2)) end, "-1,2"},
        {"CFloatVector:Dot", function() return CFloatVector(1, 2):Dot(CFloatVector(3, 4)) end, 11},
        {"CFloatVector:Magnitude", function() return CFloatVector(3, 4):Magnitude() end, 5},
        {"CFloatVector:MagnitudeSquared", function() return CFloatVector(3, 4):MagnitudeSquared() end, 25},
        {"CFloatVector:Normalize", function() return xy(CFloatVector(0, 5):Normalize()) .. ";" .. xy(CFloatVector():Normalize()) end, "0,1;0,0"},
        {"CFloatVector:Perp", function() local p = CFloatVector(1, 0):Perp(); return p.x == 0 and math.abs(p.y) == 1 end, true},
        {"CAmulet", function() o.amulet = CAmulet(0); return o.amulet:GetAmuletName() end, "ankh"},
        {"CAmulet:GetPrice", function() return o.amulet:GetPrice() end, 30},
        {"CAmulet:GetImage", function() return o.amulet:GetImage() end, "RED"},
        {"CAmulet:GetScoreValue", function() return o.amulet:GetScoreValue() end, 100},
        {"CAmulet:GetCoinsValue", function() return o.amulet:GetCoinsValue() end, 7},
        {"CAmulet:GetAmuletName", function() return o.amulet:GetAmuletName() end, "ankh"},
        {"CAmulet:LoadAmulets", function() o.amulet:LoadAmulets(); return CAmulet(0):GetPrice() end, 30},
        {"CAmuletPlace:SetAmulet", function() o.place:SetAmulet(o.amulet) end},
        {"CAmuletPlace:IsValidAmulet", function() return o.place:IsValidAmulet() end, true},
        {"CAmuletPlace:GetAmulet", function() return o.place:GetAmulet():GetPrice() end, 30},
        {"CAmuletPlace:GetAmuletImage", function() return o.place:GetAmuletImage() end, "RED"},
        {"CAmuletPlace:AddScore", function() o.place:AddScore(100) end},
        {"CAmuletPlace:GetScore", function() return o.place:GetScore() end, 0},
        {"CAmuletPlace:GetCompletePercent", function() return o.place:GetCompletePercent() end, 1},
        {"CAmuletPlace:IsCompleted", function() return o.place:IsCompleted() end, false},
        {"CAmuletPlace:GetAmuletBarRect", function() return o.place:GetAmuletBarRect().mHeight end, 0},
        {"CAmuletPlace:Flash", function() o.place:Flash(100) end},
        {"CAmuletPlace:ClearScore", function() o.place:ClearScore(true) end},
        {"CAmuletPlace:ClearAmulet", function() o.place:ClearAmulet(); return o.place:GetAmulet() end, NIL},
        {"KivoKivoAppBase:GetLoadingThreadProgress", function() return env.engine:GetLoadingThreadProgress() end, 1},
        {"KivoKivoAppBase:SetMusicVolume", function() env.engine:SetMusicVolume(0.25) end},
        {"KivoKivoAppBase:GetMusicVolume", function() return env.engine:GetMusicVolume() end, 0.25},
        {"KivoKivoAppBase:SetSfxVolume", function() env.engine:SetSfxVolume(0.75) end},
        {"KivoKivoAppBase:GetSfxVolume", function() return env.engine:GetSfxVolume() end, 0.75},
        {"KivoKivoAppBase:EnableCustomCursors", function() env.engine:EnableCustomCursors(false) end},
        {"KivoKivoAppBase.mCustomCursorsEnabled", function() local v = env.engine.mCustomCursorsEnabled; env.engine.mCustomCursorsEnabled = v; return v end, false},
        {"KivoKivoAppBase:SwitchScreenMode", function() notes = ""; env.engine:SwitchScreenMode(env.engine.mIsWindowed, false, false); return notes end, "mode;"},
        {"KivoKivoAppBase:Is3DAccelerationSupported", function() return type(env.engine:Is3DAccelerationSupported()) end, "boolean"},
        {"KivoKivoAppBase:Is3DAccelerationRecommended", function() return type(env.engine:Is3DAccelerationRecommended()) end, "boolean"},
        {"KivoKivoAppBase:Is3DAccelerated", function() return env.engine:Is3DAccelerated() end, false},
        {"KivoKivoAppBase.mMusicInterface", function() env.engine.mMusicInterface = env.engine.mMusicInterface; return env.engine.mMusicInterface:IsPlaying(1) end, false},
        {"KivoKivoAppBase.mResourceManager", function() env.engine.mResourceManager = env.engine.mResourceManager; return env.engine.mResourceManager ~= nil end, true},
        {"KivoKivoAppBase.mIsWindowed", function() local v = env.engine.mIsWindowed; env.engine.mIsWindowed = v; return type(v) end, "boolean"},
        {"KivoKivoAppBase.mForceFullscreen", function() env.engine.mForceFullscreen = false; return env.engine.mForceFullscreen end, false},

        -- the progression group
        {"ConvertToCLifeScene", function() o.scene = ConvertToCLifeScene(o.win:GetWidget("scene")); return o.scene:GetId() end, "scene"},
        {"ConvertToCCursor", function() o.cursor = ConvertToCCursor(o.win:GetWidget("cursor")); return o.cursor:GetId() end, "cursor"},
        {"ConvertToCGodPlace", function() o.god = ConvertToCGodPlace(o.win:GetWidget("god")); return o.god:GetId() end, "god"},
        {"ConvertToCGlowGodWidget", function() o.glow = ConvertToCGlowGodWidget(o.win:GetWidget("glow")); return tostring(ConvertToCGlowGodWidget(o.god)) end, "nil"},
        {"CGodPlace:ShowGod", function() o.god:ShowGod("RED", 0) end},
        {"CGodPlace:SetSatisfaction", function() o.god:SetSatisfaction(10) end},
        {"CGodPlace:StartLevel", function() o.god:StartLevel() end},
        {"CGodPlace:EndLevel", function() o.god:EndLevel() end},
        {"CGodPlace:Highlight", function() o.god:Highlight(1) end},
        {"CGodPlace:HideGod", function() o.god:HideGod(0) end},
        {"scene_loader", function() o.scenes = scene_loader(); return o.scenes ~= nil end, true},
        {"CSceneLoader:LoadScenes", function() o.scenes:LoadScenes("properties\\image_settings.xml") end},
        {"CSceneLoader:GetScene", function() o.sun = o.scenes:GetScene("sun"); return o.scenes:GetScene("mars") end, NIL},
        {"CSceneDefinition.god_image", function() local g = o.sun.god_image; o.sun.god_image = "GREEN"; return g .. o.sun.god_image end, "REDGREEN"},
        {"CLifeScene:ShowScene", function() o.scene:ShowScene(o.sun, false) end},
        {"CLifeScene:GetState", function() return type(o.scene:GetState()) end, "number"},
        {"CLifeScene:InstantMelt", function() o.scene:InstantMelt() end},
        {"CLifeScene:Melt", function() o.scene:Melt() end},
        {"CLifeScene:GetMeltCount", function() return o.scene:GetMeltCount() end, 2},
        {"CLifeScene:ChangeDark", function() o.scene:ChangeDark() end},
        {"CLifeScene:IsDark", function() return o.scene:IsDark() end, false},
        {"CLifeScene:GetMeltRect", function() return o.scene:GetMeltRect() ~= nil end, true},
        {"CLifeScene:GetMeltDirection", function() return o.scene:GetMeltDirection() end, 1},
        {"CLifeScene:IsAllMelted", function() return o.scene:IsAllMelted() end, true},
        {"CLifeScene:CacheImage", function() o.scene:CacheImage(false) end},
        {"CCursor:SetShape", function() o.cursor:SetShape(CShape(2, CColor(1, 1, 1))) end},
        {"CCursor:GetShape", function() return o.cursor:GetShape():GetShapeID() end, 2},
        {"CCursor:UpdateCoords", function() o.cursor:UpdateCoords() end},
        {"CCursor:HideShape", function() o.cursor:HideShape(100) end},
        {"CCursor:ClearShape", function() o.cursor:ClearShape(); return o.cursor:GetShape() end, NIL},
        {"CCursor:Hide", function() o.cursor:Hide(true) end},
        {"CCursor:IsVisible", function() local v = o.cursor:IsVisible(); o.cursor:Hide(false); return v end, false},
        {"play_sound", function() play_sound("sound_melt"); play_sound(12345); play_sound(-1) end},
        {"CGameplayConfig", function() o.config = CGameplayConfig(2); return o.config:EnumConfigs() end, 0},
        {"CGameplayConfig:LoadConfig", function() o.config:LoadConfig(env.config) end},
        {"CGameplayConfig:EnumConfigs", function() return o.config:EnumConfigs() end, 1},
        {"CGameplayConfig:GetConfig", function() o.row = o.config:GetConfig(0); return o.row ~= nil end, true},
        {"CGameplayConfigCConfig:GetParameter", function() return o.row:GetParameter(0) .. o.row:GetParameter(1) end, "7fast"},
        {"CIntVector", function() return xy(CIntVector()) .. ";" .. xy(CIntVector(3, -4)) end, "0,0;3,-4"},
        {"CIntVector.x", function() local v = CIntVector(); v.x = 7; return v.x end, 7},
        {"CIntVector.y", function() local v = CIntVector(); v.y = 8; return v.y end, 8},
        {"CApplication:IsCheatsEnabled", function() return type(app:IsCheatsEnabled()) end, "boolean"},
        {"CApplication:ChangeState", function() app:ChangeState(o.menu); return ConvertToCGame(env.root:GetWidget("menu")) == nil and env.root:GetWidget("menu") ~= nil end, true},
        {"CApplication:PauseState", function() app:PauseState(true); app:PauseState(false) end},
        {"CApplication:Minimize", function() app:Minimize() end},
        {"CApplication:Save", function() app:Save("saves\\1") end},
        {"CApplication:Load", function() app:Load("saves\\1") end},
        {"profile_manager", function() o.profiles = profile_manager(); return o.profiles:EnumProfiles() end, 0},
        {"CProfileManager:CreateProfile", function() o.profiles:CreateProfile("Ann"); o.profiles:CreateProfile("Bob") end},
        {"CProfileManager:EnumProfiles", function() return o.profiles:EnumProfiles() end, 2},
        {"CProfileManager:SetCurrentProfile", function() o.profiles:SetCurrentProfile("Bob"); o.profiles:SetCurrentProfile(0) end},
        {"CProfileManager:GetCurrentProfile", function() return o.profiles:GetCurrentProfile():GetName() end, "Ann"},
        {"CProfileManager:GetProfile", function() return o.profiles:GetProfile(1):GetName() .. o.profiles:GetProfile("Ann"):GetName() .. tostring(o.profiles:GetProfile(5)) end, "BobAnnnil"},
        {"CProfileManager:DeleteProfile", function() o.profiles:DeleteProfile("Bob"); return o.profiles:EnumProfiles() end, 1},
        {"CProfile:SetName", function() o.profile = o.profiles:GetProfile(0); o.profile:SetName("Cy") end},
        {"CProfile:GetName", function() return o.profile:GetName() end, "Cy"},
        {"CProfile:PrepareSave", function() o.profile:PrepareSave() end},
        {"CProfile:IsSaved", function() return o.profile:IsSaved() end, true},
        {"CProfile:GetSaveFileNum", function() return o.profile:GetSaveFileNum() end, 1},
        {"CProfile:ClearSave", function() o.profile:ClearSave(); return o.profile:IsSaved() end, false},
        {"CProfile:EnableHints", function() o.profile:EnableHints(false) end},
        {"CProfile:IsHintsEnabled", function() return o.profile:IsHintsEnabled() end, false},
        {"CProfile:SetGodImage", function() o.profile:SetGodImage(1, "RED") end},
        {"CProfile:GetGodImage", function() return o.profile:GetGodImage(1) end, "RED"},
        {"records_manager", function() o.records = records_manager(); return o.records ~= nil end, true},
        {"CRecords.constants", function()
            return CRecords.max_local .. "," .. CRecords.max_daily .. "," .. CRecords.max_global .. "," .. CRecords.not_started
                .. CRecords.not_completed .. CRecords.complete_success .. CRecords.complete_failure
        end, "10,100,100,-1012"},
        {"CRecords:ClearRecords", function() o.records:ClearRecords() end},
        {"CRecords:AddRecord", function() return o.records:AddRecord("Ann", 50, "1 - 2", 3, 35) end, 0},
        {"CRecords:GetRecord", function() o.record = o.records:GetRecord(0, 0); return o.record.name end, "Ann"},
        {"CRecordsRecord.name", function() o.record.name = "Dee"; return o.records:GetRecord(0, 0).name end, "Dee"},
        {"CRecordsRecord.score", function() return o.record.score end, 50},
        {"CRecordsRecord.level", function() return o.record.level end, "1 - 2"},
        {"CRecordsRecord.gems", function() return o.record.gems end, 3},
        {"CRecordsRecord.satisfaction", function() return o.record.satisfaction end, 4},
        {"CRecordsRecord.generated", function() return o.record.generated end, false},
        {"CRecordsRecord.sended", function() return o.record.sended end, false},
        {"CRecords:IsOnlineAvailable", function() return o.records:IsOnlineAvailable() end, false},
        {"CRecords:SetUrl", function() o.records:SetUrl(""); return o.records:IsOnlineAvailable() end, false},
        {"CRecords:IsUpdateComplete", function() return o.records:IsUpdateComplete() end, -1},
        {"CRecords:UpdateOnlineScores", function() return o.records:UpdateOnlineScores() end, true},
        -- without an address the exchange fails at once, and says so once
        {"CRecords:IsUpdateComplete", function() return o.records:IsUpdateComplete() .. "," .. o.records:IsUpdateComplete() end, "2,-1"},
        {"CRecords:AbortOnlineUpdate", function() o.records:AbortOnlineUpdate() end},
        {"ShellExecute", function() ShellExecute("readme.txt", "") end},
        {"CPlayer.gifts", function() return CPlayer.gift_lotus .. CPlayer.gift_food .. CPlayer.gift_aroma end, "012"},
        {"CPlayer:SetLives", function() o.player:SetLives(4) end},
        {"CPlayer:GetLives", function() return o.player:GetLives() end, 4},
        {"CPlayer:SetLevel", function() o.player:SetLevel(2) end},
        {"CPlayer:GetLevel", function() return o.player:GetLevel() end, 2},
        {"CPlayer:SetGlobalScore", function() o.player:SetGlobalScore(900) end},
        {"CPlayer:GetGlobalScore", function() return o.player:GetGlobalScore() end, 900},
        {"CPlayer:SetCoins", function() o.player:SetCoins(10) end},
        {"CPlayer:AddCoins", function() o.player:AddCoins(5) end},
        {"CPlayer:GetCoins", function() return o.player:GetCoins() end, 15},
        {"CPlayer:GetOverallCoins", function() return o.player:GetOverallCoins() >= 0 end, true},
        {"CPlayer:SetGiftCount", function() o.player:SetGiftCount(CPlayer.gift_food, 3) end},
        {"CPlayer:GetGiftCount", function() return o.player:GetGiftCount(CPlayer.gift_food) end, 3},
        {"CPlayer:AddAmulet", function() o.player:AddAmulet(0) end},
        {"CPlayer:EnumAmulets", function() return o.player:EnumAmulets() >= 1 end, true},
        {"CPlayer:GetAmulet", function() return type(o.player:GetAmulet(0)) end, "number"},
        {"CPlayer:LastAddedAmulet", function() return o.player:LastAddedAmulet() end, 0},
        {"CPlayer:IsBoughtAmulet", function() return tostring(o.player:IsBoughtAmulet(0)) .. tostring(o.player:IsBoughtAmulet(5)) end, "truefalse"},
        {"CPlayer:AddLevelSatisfaction", function() o.player:AddLevelSatisfaction(60) end},
        {"CPlayer:GetOverallSatisfaction", function() return o.player:GetOverallSatisfaction() > 0 end, true},
        {"CPlayer:Save", function() o.player:Save("player.sav") end},
        {"CPlayer:Load", function() o.player:SetLives(1); o.player:Load("player.sav"); return o.player:GetLives() end, 4},
        {"CGlowGodWidget:Flash", function() o.glow:Flash(100, true) end},
        {"CGlowGodWidget:RemoveEternalFlash", function() o.glow:RemoveEternalFlash() end},
        {"CGlowGodWidget:DisableGlow", function() o.glow:DisableGlow(true) end},
        {"CGlowGodWidget:IsGlowDisabled", function() return o.glow:IsGlowDisabled() end, true},
        {"CLuaLayerWidget", function() local w = CLuaLayerWidget("layer", 2); o.win:AddWidget(w); return o.win:GetWidget("layer"):GetLayer() end, 2},
        -- last: the application shuts down
        {"CApplication:Shutdown", function() notes = ""; app:Shutdown(); return notes end, "shutdown;"},
        {"KivoKivoAppBase:Shutdown", function() env.engine:Shutdown() end},
    }
end

-- Calls with wrong arguments: each must raise a Lua error (whose text holds the given part).
local function wrong(env)
    return {
        {"CColor()", "No matching"},
        {"CColor('a', 1, 2)", "No matching"},
        {"CImage(nil)", "No matching"},
        {"CImage('ICON'):SetColor(CRect(1, 2, 3, 4))", "No matching"},
        {"CBaseWidget('w', 0):MoveTo('x', 1)", "No matching"},
        {"CBaseWidget('w', 0):GetParent():GetId()", "nil"},
        {"env.root:AddWidget(CColor(1, 2, 3))", "No matching"},
        {"env.root:AddWidget(nil)", "AddWidget: nil given where an object is needed"},
        {"env.root:AddWidget(env.root:GetWidget('everything'))", "AddWidget: the object already has an owner"},
        {"ConvertToCButtonWidget(5)", "No matching"},
        {"CLuaWindow(5, nil)", "No matching"},
        {"CEditWidget('t', CImage('ICON'), CFont('SANS'), CIntInsets(1, 2, 3, 4), 'e', 0)", "No matching"},
        {"CSliderWidget(CImage('ICON'), CImage('ICON'), CFont('SANS'), 'l', CIntInsets(1, 2, 3, 4), 's', 0)", "No matching"},
        {"CListWidget(CImage('ICON'))", "No matching"},
        {"CListWidget(nil):SetColor(-1, CColor(1, 2, 3))", "SetColor"},
        {"KivoWidgetManager()", "nil value"},
        {"SetCursor('hand', true)", "No matching"},
        -- the game group
        {"get_number('look')", "No matching"},
        {"load_constants()", "No matching"},
        {"CLoading(nil, env.lua, 'slow', 1)", "No matching"},
        {"env.app.mMusicInterface:PlayMusic('one', 0, false)", "No matching"},
        {"CGame(5, env.lua)", "No matching"},
        {"CShape('round', CColor(1, 2, 3))", "No matching"},
        {"CShape(1)", "No matching"},
        {"CHole(1):InsertShape(CColor(1, 2, 3))", "No matching"},
        {"CHole(1):SetBonus(nil)", "SetBonus: nil given"},
        {"CHole(1):Flash(100, 1, 2)", "No matching"},
        {"CStripe(40):InsertHole(nil)", "InsertHole: nil given where an object is needed"},
        {"local s = CStripe(40); local h = CHole(1); s:InsertHole(h); CStripe(40):InsertHole(h)", "InsertHole: the object already has an owner"},
        {"ConvertToCStripeArea(env.root:GetWidget('everything'):GetWidget('area')):InsertStripe(CHole(1))", "No matching"},
        {"ConvertToCPipeline(env.root:GetWidget('everything'):GetWidget('pipeline')):AddShape(CHole(1))", "No matching"},
        {"keycodes()", ""},
        -- the engine and particle group
        {"CParticleNode('x')", "No matching"},
        {"CParticleNode():AddAction(CColor(1, 2, 3))", "No matching"},
        {"local a = CMoveAction(); CParticleNode():AddAction(a); CParticleNode():AddAction(a)", "already has an owner"},
        {"CParticleWidget():AddParticleNode(5)", "No matching"},
        {"local n = CParticleNode(); n:InsertParticle(n)", "a particle node cannot hold itself"},
        {"local n = CParticleNode(); local c = CParticleNode(); n:InsertParticle(c); c:InsertParticle(n)", "cannot hold itself"},
        {"local n = CParticleNode(); CParticleWidget():AddParticleNode(n); CParticleWidget():AddParticleNode(n)", "already has an owner"},
        {"CFadeAction('a', 'b')", "No matching"},
        {"CLuaEmitter(env.lua, 'emit')", "No matching"},
        {"return 2 * CFloatVector(1, 1)", "No matching"},
        {"return CFloatVector(1, 1) + 2", "No matching"},
        {"CAmulet('ankh')", "No matching"},
        {"CAmulet(99)", "amulet 99"},
        {"CAmulet(-1)", "amulet -1"},
        {"ConvertToCAmuletPlace(env.root:GetWidget('everything'):GetWidget('amulet')):SetAmulet(nil)", "No matching"},
        {"env.app:SetMusicVolume('loud')", "No matching"},
        -- the progression group
        {"ConvertToCGodPlace(env.root:GetWidget('everything'):GetWidget('god')):ShowGod(5)", "No matching"},
        {"ConvertToCLifeScene(env.root:GetWidget('everything'):GetWidget('scene')):ShowScene(5, true)", "No matching"},
        {"scene_loader():LoadScenes('missing.xml')", "missing.xml"},
        {"play_sound({})", "No matching"},
        {"CIntVector(1)", "No matching"},
        {"CGameplayConfig(2):LoadConfig('missing.xml')", "Unable to load XML document"},
        {"CGameplayConfig(2):GetConfig(0)", "There is no row 0 in a table of 0 rows"},
        {"profile_manager():GetProfile(true)", "No matching"},
        {"records_manager():GetRecord(0, 100000)", "Wrong place passed to function CRecords::GetRecord !"},
        {"records_manager():AddRecord('Ann', 'many', '1', 0, 0)", "No matching"},
        {"ShellExecute()", "No matching"},
        {"env.app:ChangeState(CColor(1, 2, 3))", "No matching"},
        {"env.app:Save(nil)", "No matching"},
        {"CLuaLayerWidget()", "No matching"},
        {"ConvertToCGlowGodWidget(env.root:GetWidget('everything'):GetWidget('glow')):Flash('x', true)", "No matching"},
    }
end

local function same(result, expected)
    if expected == NIL then
        return result == nil
    end
    if type(expected) == "number" and type(result) == "number" then
        return near(result, expected)
    end
    return result == expected
end

function run(env)
    local rows = calls(env)
    for i = 1, table.getn(rows) do
        local name, call, expected = rows[i][1], rows[i][2], rows[i][3]
        covered[name] = true
        local ok, result = pcall(call)
        if not ok then
            table.insert(failures, name .. ": " .. tostring(result))
        elseif table.getn(rows[i]) >= 3 and not same(result, expected) then
            table.insert(failures, name .. ": gave " .. tostring(result) .. ", expected " .. tostring(expected))
        end
    end
    -- Wrong arguments, run with env in reach.
    _G.env = env
    local bad = wrong(env)
    for i = 1, table.getn(bad) do
        local code, part = bad[i][1], bad[i][2]
        local chunk, error = loadstring(code)
        if not chunk then
            table.insert(failures, code .. ": " .. tostring(error))
        else
            local ok, message = pcall(chunk)
            if ok then
                table.insert(failures, code .. ": accepted")
            elseif not string.find(tostring(message), part, 1, true) then
                table.insert(failures, code .. ": " .. tostring(message))
            end
        end
    end
    _G.env = nil
    return failures
end
