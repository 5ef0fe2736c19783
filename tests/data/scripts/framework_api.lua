-- Drives the framework's script API the way the game's scripts do: builds windows from
-- templates, finds and casts their widgets, sets texts, images and colours, handles actions and
-- reads every value back. Written in the Lua 5.0 dialect of the game's scripts.
-- run(env) returns the list of expectations that failed (empty when all held).

local failures = {}

local function expect(what, got, want)
    if got ~= want then
        table.insert(failures, what .. ": got " .. tostring(got) .. ", expected " .. tostring(want))
    end
end

local function expect_near(what, got, want)
    if type(got) ~= "number" or math.abs(got - want) > 0.001 then
        table.insert(failures, what .. ": got " .. tostring(got) .. ", expected about " .. want)
    end
end

-- The "id;id;" list of a composition's children named in ids, those it has.
local function present(composition, ids)
    local found = ""
    for id in string.gfind(ids, "[^;]+") do
        if composition:GetWidget(id) then
            found = found .. id .. ";"
        end
    end
    return found
end

-- Handlers the windows call.
events = {}
local function note(text) table.insert(events, text) end

function on_icon_pressed(window, action, sender)
    note("icon:" .. window:GetId() .. ":" .. action .. ":" .. sender:GetId())
end

function on_any(window, action, sender)
    local from = "nil"
    if sender then from = sender:GetId() end
    note("any:" .. action .. ":" .. from)
end

ticks = 0
function on_tick(window, elapsed)
    ticks = ticks + 1
    -- answers every third update: WaitForResult runs the loop until then
    if math.mod(ticks, 3) == 0 then window:ReturnResult(7) end
end

local function strings()
    local table_ = string_table()
    expect("GetString", table_:GetString(9001), "Quorvanta")
    expect("FormatByStringsID", table_:FormatByStringsID("[$9001] $$"), "[Quorvanta] $")
    table_:CheckChanges()
    expect("GetString after CheckChanges", table_:GetString(9001), "Quorvanta")
end

local function templates(env)
    local loader = CLoader(false)
    loader:LoadFile(env.templates)
    loader:UpdateFileChanges()
    expect("GetTemplate of an unknown name", loader:GetTemplate("no_such_window"), nil)
    local t = loader:GetTemplate("main_window")
    expect("Name", t:Name(), "main_window")
    expect("GetAttribute, own", t:GetAttribute("id"), "main")
    expect("GetAttribute, inherited", t:GetAttribute("back"), "PANEL")
    expect("GetAttribute, absent", t:GetAttribute("nothing"), "")
    expect("IsAttribute", t:IsAttribute("width"), true)
    expect("IsAttribute, absent", t:IsAttribute("nothing"), false)
    local children = ""
    local it = t:GetFirstChild()
    while it:Get() do
        children = children .. it:Get():Name() .. ":" .. it:Get():GetAttribute("id") .. ";"
        it:Next()
    end
    expect("children, own then inherited", children, "image_widget:icon;image_widget:strip;handler:;image_widget:corner;")
    return loader
end

local function value_types()
    local r = CRect(1, 2, 3, 4)
    expect("CRect", r.mX .. "," .. r.mY .. "," .. r.mWidth .. "," .. r.mHeight, "1,2,3,4")
    r.mWidth = 30
    expect("CRect.mWidth set", r.mWidth, 30)
    expect("CRect()", CRect().mHeight, 0)
    local f = CFRect(0.5, 1.5, 2, 3)
    expect("CFRect", f.mX .. "," .. f.mY .. "," .. f.mWidth .. "," .. f.mHeight, "0.5,1.5,2,3")
    f.mHeight = 0.25
    expect("CFRect.mHeight set", f.mHeight, 0.25)
    expect("CFRect()", CFRect().mX, 0)
    local insets = CIntInsets(1, 2, 3, 4)
    expect("CIntInsets", insets.left .. "," .. insets.top .. "," .. insets.right .. "," .. insets.bottom, "1,2,3,4")
    insets.bottom = 9
    expect("CIntInsets.bottom set", insets.bottom, 9)
    local c = CColor(1, 2, 3)
    expect("CColor alpha", c.mAlpha, 255)
    c.mRed = 10; c.mGreen = 20; c.mBlue = 30; c.mAlpha = 40
    expect("CColor set", c == CColor(10, 20, 30, 40), true)
    expect("CColor ==", CColor(1, 2, 3, 4) == CColor(1, 2, 3, 4), true)
    expect("CColor ~=", CColor(1, 2, 3, 4) == CColor(1, 2, 3, 5), false)
end

local function images()
    expect("CImage.backward_animation", CImage.backward_animation, 1)
    expect("CImage.stop_animation", CImage.stop_animation, 4)
    expect("CImage.center_pos", CImage.center_pos, 16)
    expect("flags add up", CImage.mirrored + CImage.box_image, 10)
    local img = CImage("ICON")
    expect("GetImageId", img:GetImageId(), "ICON")
    local size = img:GetImageSize()
    expect("GetImageSize", size.x .. "x" .. size.y, "8x6")
    img:Resize(20, 10)
    size = img:GetSize()
    expect("GetSize", size.x .. "x" .. size.y, "20x10")
    img:SetCenterPos(1.5, 2.5)
    local centre = img:GetCenterPos()
    expect("GetCenterPos", centre.x .. "," .. centre.y, "1.5,2.5")
    img:SetAngle(0.5)
    expect("GetAngle", img:GetAngle(), 0.5)
    img:SetScale(2)
    expect("GetScale", img:GetScale(), 2)
    img:SetColor(CColor(10, 20, 30, 40))
    local colour = img:GetColor()
    expect("GetColor", colour == CColor(10, 20, 30, 40), true)
    colour.mRed = 99
    expect("GetColor gives a copy", img:GetColor().mRed, 10)
    img:SetSourceRect(CRect(1, 1, 4, 3))
    local source = img:GetSourceRect()
    expect("GetSourceRect", source.mX .. "," .. source.mWidth .. "," .. source.mHeight, "1,4,3")
    img:SetFlags(CImage.mirrored)
    img:AddFlags(CImage.box_image)
    expect("AddFlags", img:GetFlags(), 10)
    img:RemFlags(CImage.mirrored)
    expect("RemFlags", img:GetFlags(), CImage.box_image)
    expect("IsAnimated, still picture", img:IsAnimated(), false)

    local anim = CImage("ANIM")
    expect("IsAnimated", anim:IsAnimated(), true)
    expect("GetFrameCount", anim:GetFrameCount(), 4)
    anim:SetTime(260)
    expect("GetTime", anim:GetTime(), 260)
    expect("GetCurrentFrame", anim:GetCurrentFrame(), 2)
    expect("IsAnimating before", anim:IsAnimating(), false)
    anim:PlayAnimationTimes(2)
    expect("IsAnimating", anim:IsAnimating(), true)
    anim:RandomizeTime()
    local t = anim:GetTime()
    expect("RandomizeTime within a period", t >= 0 and t < 500, true)
    anim:SetImage("ICON")
    expect("SetImage", anim:GetImageId() .. ":" .. tostring(anim:IsAnimated()), "ICON:false")
end

local function machine_and_resources(env)
    env.lua:LoadScript(env.helper)
    expect("LoadScript", helper_loaded, "yes")
    env.lua:CheckFileChanges()
    env.lua:RegisterSavedFunction("on_saved_probe")

    local rm = env.resources
    expect("ParseResourcesFile", rm:ParseResourcesFile(env.fonts), true)
    expect("LoadResources", rm:LoadResources("ScriptFonts"), true)
    expect("GetFont of an unknown id", rm:GetFont("NO_FONT"), nil)
    local font = rm:GetFont("SANS")
    expect("GetHeight", font:GetHeight() > 0, true)
    local width = font:StringWidth("ab")
    expect("StringWidth", width > 0, true)
    expect("CharWidth, string and number", font:CharWidth("a"), font:CharWidth(97))
    expect("CharWidthKern", font:CharWidthKern("b", "a") > 0, true)
    expect("CFont", CFont("SANS"):GetFont():GetHeight(), font:GetHeight())
    expect("CFont of an unknown id", CFont("NO_FONT"):GetFont(), nil)
    local base = KivoFont()
    expect("KivoFont()", base:GetHeight() .. "," .. base:StringWidth("abc") .. "," .. base:CharWidth("a") .. ","
        .. base:CharWidthKern(65, 66), "0,0,0,0")
end

-- Every operation of the widget base, on a widget inside a window at (100, 50).
local function widget_base(win, icon)
    expect("GetTypeId", icon:GetTypeId(), "CImageWidget")
    expect("GetParent", icon:GetParent():GetId(), "main")
    icon:SetId("picture")
    expect("SetId", icon:GetId(), "picture")
    expect("GetWidget by the new id", win:GetWidget("picture"):GetId(), "picture")
    icon:SetId("icon")
    icon:MoveTo(12, 14)
    icon:Resize(16, 12)
    local rect = icon:GetRect()
    expect("GetRect", rect.mX .. "," .. rect.mY .. "," .. rect.mWidth .. "," .. rect.mHeight, "12,14,16,12")
    rect.mX = 99
    expect("GetRect gives a copy", icon:GetRect().mX, 12)
    local pos = icon:GetAbsPos()
    expect("GetAbsPos", pos.x .. "," .. pos.y, "112,64")
    expect("Inside", icon:Inside(12, 14), true)
    expect("Inside, right edge", icon:Inside(28, 14), false)
    icon:SetLayer(7)
    expect("GetLayer", icon:GetLayer(), 7)
    icon:Hide(true)
    expect("Hide", icon:IsVisible(), false)
    icon:Hide(false)
    expect("Hide(false)", icon:IsVisible(), true)
    icon:Disable(false)
    expect("Disable(false)", icon:IsEnabled(), true)
    icon:Disable(true)
    expect("Disable", icon:IsEnabled(), false)
    icon:SetModal(true)
    expect("SetModal", icon:IsModal(), true)
    icon:SetModal(false)
    expect("IsModal", icon:IsModal(), false)
end

local function windows(env, loader)
    local agent = env.agent
    local win = CLuaWindow(loader:GetTemplate("main_window"), env.lua)
    agent:AddWidget(win)
    expect("window id", win:GetId(), "main")
    -- the root agent is a composition to scripts
    expect("GetParent of the window", win:GetParent():GetTypeId(), "CWidgetComposition")
    expect("window children", present(win, "icon;strip;corner;missing"), "icon;strip;corner;")
    expect("GetWidget of an unknown id", win:GetWidget("missing"), nil)

    -- Found widgets cast to their class; a cast to another class gives nil.
    local found = win:GetWidget("icon")
    local icon = ConvertToCImageWidget(found)
    expect("ConvertToCImageWidget", icon:GetId(), "icon")
    expect("ConvertToCLuaWindow of an image widget", ConvertToCLuaWindow(found), nil)
    expect("ConvertToCWidgetComposition of an image widget", ConvertToCWidgetComposition(found), nil)
    expect("ConvertToCBaseWindow", ConvertToCBaseWindow(icon:GetParent()):GetId(), "main")
    expect("ConvertToCLuaWindow", ConvertToCLuaWindow(agent:GetWidget("main")):GetId(), "main")
    widget_base(win, icon)

    -- Images: by id, by handle, and through the widget's own handle.
    expect("GetImage", icon:GetImage():GetImageId(), "ICON")
    icon:SetImage("ANIM")
    expect("SetImage by id", icon:GetImage():GetImageId(), "ANIM")
    local handle = CImage("ICON")
    handle:SetColor(CColor(0, 0, 255))
    icon:SetImage(handle)
    expect("SetImage by handle", icon:GetImage():GetColor() == CColor(0, 0, 255), true)
    icon:GetImage():SetColor(CColor(255, 0, 0))
    expect("GetImage is the widget's own", icon:GetImage():GetColor() == CColor(255, 0, 0), true)

    -- Actions: the template's handler, handlers set by the script, the generic handler.
    win:OnAction("pressed", icon)
    win:SetActionHandler("on_icon_pressed", "strip", "down")
    win:OnAction("down", win:GetWidget("strip"))
    win:OnAction("down", icon)
    win:SetGenericActionHandler("on_any")
    win:OnAction("down", icon)
    win:OnAction("idle", nil)
    expect("actions", table.concat(events, " "),
        "icon:main:pressed:icon icon:main:down:strip any:down:icon any:idle:nil")

    -- A window answers from its update handler; WaitForResult runs the loop until then.
    win:SetUpdateHandler("on_tick")
    expect("WaitForResult", win:WaitForResult(false), 7)
    expect("updates until the answer", ticks, 3)
    win:SetUpdateHandler("")

    -- Windows and widgets a script makes, added to the tree.
    local plain = CBaseWindow(loader:GetTemplate("plain_window"))
    expect("CBaseWindow from a template", plain:GetId(), "plain")
    agent:AddWidget(plain)
    plain:ReturnResult(5)
    expect("WaitForResult with close", plain:WaitForResult(true), 5)
    local box = CBaseWindow(CImage("PANEL"), "box", 3)
    expect("CBaseWindow from a picture", box:GetId() .. ":" .. box:GetLayer() .. ":" .. box:GetRect().mWidth, "box:3:40")
    box:AddWidget(CImageWidget("ICON", "a", 0))
    box:AddWidget(CImageWidget(handle, "b", 0))
    box:AddWidget(CImageWidget(loader:GetTemplate("main_window"):GetFirstChild():Get()))
    box:AddWidget(CBaseWidget("plain", 2))
    expect("widgets added", present(box, "a;b;icon;plain"), "a;b;icon;plain;")
    expect("CImageWidget from a handle", ConvertToCImageWidget(box:GetWidget("b")):GetImage():GetColor()
        == CColor(0, 0, 255), true)
    expect("RemoveWidget by id", box:RemoveWidget("a"), true)
    expect("RemoveWidget by object", box:RemoveWidget(box:GetWidget("b")), true)
    expect("RemoveWidget of an unknown id", box:RemoveWidget("missing"), false)
    box:ClearWidgets()
    expect("ClearWidgets", present(box, "a;b;icon;plain"), "")
    agent:AddWidget(box)
    box:Close()

    events = {}
    local scripted = CLuaWindow(env.lua, CImage("PANEL"), "scripted", 0)
    scripted:SetGenericActionHandler("on_any")
    scripted:AddWidget(CBaseWidget("kid", 0))
    scripted:OnAction("made", scripted:GetWidget("kid"))
    agent:AddWidget(scripted)
    expect("script's Lua window", table.getn(events) .. ":" .. table.concat(events, " "),
        "2:any:made:kid any:on_add:nil")

    -- A second root on the same manager, paused and detached again.
    local root = CKivoWidgetAgent(env.wm)
    root:Pause(true)
    root:Pause(false)
    root:ClearWidgetManager()
    root:SetWidgetManager(env.wm)
    root:ClearWidgetManager()
    expect("CKivoWidgetAgent", root:GetParent(), nil)

    SetCursor(1, true)
    ApplyCursor()
end

-- Every widget kind of a template window, found, cast and driven; the same kinds made by the
-- script's own constructor calls.
local function controls(env, loader)
    local win = CLuaWindow(loader:GetTemplate("controls_window"), env.lua)
    env.agent:AddWidget(win)
    local ids = "label;button;check;edit;link;scroll;slider;list;flash;"
    expect("controls", present(win, ids), ids)

    local casts = {
        {ConvertToCLabelWidget, "label"}, {ConvertToCButtonWidget, "button"}, {ConvertToCCheckboxWidget, "check"},
        {ConvertToCEditWidget, "edit"}, {ConvertToCScrollWidget, "scroll"}, {ConvertToCSliderWidget, "slider"},
        {ConvertToCListWidget, "list"}, {ConvertToCFlashWidget, "flash"}, {ConvertToCWidgetComposition, "link"},
    }
    for i = 1, table.getn(casts) do
        local convert, id = casts[i][1], casts[i][2]
        local cast = convert(win:GetWidget(id))
        expect("cast of " .. id, cast and cast:GetId(), id)
        -- a composition's cast of the label, everyone else's of the flash widget, is nil
        local other = "flash"
        if id == "flash" or id == "link" then other = "label" end
        expect("cast of " .. other .. " as " .. id .. "'s class", convert(win:GetWidget(other)), nil)
    end
    expect("ConvertToCFlashHintWidget of a window", ConvertToCFlashHintWidget(win), nil)

    local label = ConvertToCLabelWidget(win:GetWidget("label"))
    expect("CLabelWidget flags", CLabelWidget.wrap_text .. CLabelWidget.fit_size .. CLabelWidget.single_line, "124")
    label:SetText("$9001 rules")
    expect("label GetText", label:GetText(), "Quorvanta rules")
    label:SetJustification(1)
    expect("label GetJustification", label:GetJustification(), 1)
    label:SetColor(CColor(1, 2, 3))
    expect("label GetColor", label:GetColor() == CColor(1, 2, 3), true)
    label:SetFlags(CLabelWidget.wrap_text)
    label:AddFlags(CLabelWidget.single_line)
    expect("label AddFlags", label:GetFlags(), 5)
    label:RemFlags(CLabelWidget.wrap_text)
    expect("label RemFlags", label:GetFlags(), CLabelWidget.single_line)

    local button = ConvertToCButtonWidget(win:GetWidget("button"))
    expect("CButtonWidget states", CButtonWidget.normal .. CButtonWidget.over .. CButtonWidget.pressed
        .. CButtonWidget.disabled .. CButtonWidget.state_count, "01234")
    expect("button GetState", button:GetState(), CButtonWidget.normal)
    button:DisableButton(true)
    expect("DisableButton", button:GetState(), CButtonWidget.disabled)
    button:DisableButton(false)
    expect("DisableButton(false)", button:GetState(), CButtonWidget.normal)
    local narrow = button:GetRect().mWidth
    button:SetText("A caption far wider than the button", 0)
    expect("button SetText grows it", button:GetRect().mWidth > narrow, true)
    expect("button MoveTo of a base", button:GetParent():GetId(), "controls")

    local check = ConvertToCCheckboxWidget(win:GetWidget("check"))
    expect("CCheckboxWidget positions", CCheckboxWidget.pos_left .. CCheckboxWidget.pos_right
        .. CCheckboxWidget.pos_top .. CCheckboxWidget.pos_bottom, "0123")
    check:Check(true)
    expect("Check", check:IsChecked(), true)
    check:Check(false)
    expect("Check(false)", check:IsChecked(), false)
    check:SetLabelColor(CColor(9, 8, 7))
    check:SetLabelDistance(3)
    check:SetLabelPos(CCheckboxWidget.pos_left)

    local edit = ConvertToCEditWidget(win:GetWidget("edit"))
    expect("CEditWidget colours", CEditWidget.color_text .. CEditWidget.color_selected_text
        .. CEditWidget.color_selection, "012")
    expect("edit GetText", edit:GetText(), "hello")
    edit:Activate(true)
    edit:Activate(false)
    edit:SetText("hello world")
    expect("edit SetText", edit:GetText(), "hello world")
    edit:SelectText(8, 2)
    edit:SetColor(CEditWidget.color_selection, CColor(0, 128, 0))
    edit:SetJustification(0)

    -- no cast function for links: a found widget is offered as its own registered class
    local link = win:GetWidget("link")
    link:SetJustification(1)
    expect("link GetJustification", link:GetJustification(), 1)
    link:SetColor(1, CColor(0, 0, 200))

    local scroll = ConvertToCScrollWidget(win:GetWidget("scroll"))
    expect("scroll from the template", scroll:GetMaxValue() .. "," .. scroll:GetPageSize(), "10,2")
    scroll:SetValue(20)
    expect("scroll SetValue above the last page", scroll:GetValue(), 8)
    scroll:SetValue(-1)
    expect("scroll SetValue below 0", scroll:GetValue(), 0)
    scroll:SetMaxValue(4)
    scroll:SetPageSize(1)
    scroll:SetValue(3.5)
    expect("scroll after SetMaxValue and SetPageSize", scroll:GetMaxValue() .. "," .. scroll:GetPageSize() .. ","
        .. scroll:GetValue(), "4,1,3")

    local slider = ConvertToCSliderWidget(win:GetWidget("slider"))
    expect_near("slider from the template", slider:GetValue(), 0.5)
    slider:SetValue(0.25)
    expect_near("slider SetValue", slider:GetValue(), 0.25)
    slider:SetValue(3)
    expect_near("slider SetValue above 1", slider:GetValue(), 1)
    slider:SetLabelColor(CColor(200, 0, 0))
    slider:SetLabelDistance(6)

    local list = ConvertToCListWidget(win:GetWidget("list"))
    expect("CListWidget colours", CListWidget.text_normal .. CListWidget.text_selected .. CListWidget.text_over
        .. CListWidget.selection, "0123")
    expect("EnumLines", list:EnumLines(), 3)
    expect("GetLine", list:GetLine(1), "green")
    expect("FindLine", list:FindLine("blue"), 2)
    expect("FindLine, absent", list:FindLine("mauve"), -1)
    list:AddLine("cyan")
    list:SelectLine(2)
    expect("SelectedLine", list:SelectedLine(), 2)
    list:RemoveLine(0)
    expect("RemoveLine above the selection", list:SelectedLine() .. ":" .. list:GetLine(list:SelectedLine()), "1:blue")
    list:SetLine(0, "lime")
    expect("SetLine", list:GetLine(0) .. "," .. list:EnumLines(), "lime,3")
    list:SetJustification(0)
    list:SetColor(CListWidget.selection, CColor(1, 1, 1))
    list:ClearLines()
    expect("ClearLines", list:EnumLines(), 0)

    local flash = ConvertToCFlashWidget(win:GetWidget("flash"))
    flash:PlayFlash("movies\\other.swf", false)

    local hint = CFlashHintWidget(loader:GetTemplate("hint_window"))
    hint:SetInsets(CIntInsets(4, 3, 2, 1))
    hint:SetArrowOffset(5)
    hint:PointHintTo(50, 60)
    hint:PlayFlash("movies\\hint.swf")
    hint:SetGenericActionHandler("on_any")
    env.agent:AddWidget(hint)
    expect("ConvertToCFlashHintWidget", ConvertToCFlashHintWidget(env.agent:GetWidget("hint")):GetId(), "hint")

    -- The parameter forms (and the template forms of the kinds that only have those).
    local font = CFont("SANS")
    local made = CBaseWindow(CImage("PANEL"), "made", 0)
    made:AddWidget(CLabelWidget(font, "made", CLabelWidget.wrap_text, "m_label", 0))
    made:AddWidget(CButtonWidget(CImage("PANEL"), font, "Go", "m_button", 0))
    made:AddWidget(CCheckboxWidget(CImage("ICON"), font, "Tick", "m_check", 0))
    made:AddWidget(CHyperlinkWidget(font, "link", "m_link", 0))
    made:AddWidget(CScrollWidget(CImage("PANEL"), CImage("ICON"), CImage("ICON"), CImage("ICON"), "m_scroll", 0))
    made:AddWidget(CFlashWidget("movies\\intro.swf", "m_flash", 0))
    made:AddWidget(CLabelWidget(loader:GetTemplate("made_label")))
    made:AddWidget(CButtonWidget(loader:GetTemplate("made_button")))
    made:AddWidget(CCheckboxWidget(loader:GetTemplate("made_check")))
    made:AddWidget(CEditWidget(loader:GetTemplate("made_edit")))
    made:AddWidget(CHyperlinkWidget(loader:GetTemplate("made_link")))
    made:AddWidget(CScrollWidget(loader:GetTemplate("made_scroll")))
    made:AddWidget(CSliderWidget(loader:GetTemplate("made_slider")))
    made:AddWidget(CListWidget(loader:GetTemplate("made_list")))
    made:AddWidget(CFlashWidget(loader:GetTemplate("made_flash")))
    made:AddWidget(CFlashHintWidget(CImage("PANEL"), CImage("ICON"), CImage("ICON"), "movies\\hint.swf", env.lua,
        "m_hint", 0))
    local made_ids = "m_label;m_button;m_check;m_link;m_scroll;m_flash;t_label;t_button;t_check;t_edit;t_link;"
        .. "t_scroll;t_slider;t_list;t_flash;m_hint;"
    expect("made widgets", present(made, made_ids), made_ids)
    expect("made list's lines", ConvertToCListWidget(made:GetWidget("t_list")):GetLine(1), "two")
    env.agent:AddWidget(made)
end

function run(env)
    strings()
    local loader = templates(env)
    value_types()
    images()
    machine_and_resources(env)
    windows(env, loader)
    controls(env, loader)
    return failures
end
