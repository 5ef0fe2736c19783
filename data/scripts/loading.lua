-- The loading screen: a splash, then the screen of the template "loading_screen" with its
-- progress bar, while the loading thread loads the General group. The loading window starts
-- that thread itself once its splash has been shown.

SPLASH_FADE = 400
SPLASH_TIME = 2200

function init_loading(app, root, lua)
	loading = CLoading(loader:GetTemplate("loading_screen"), lua, SPLASH_FADE, SPLASH_TIME)
	loading:AddSplash("IMAGE_LOADING_SPLASH")
	root:AddWidget(loading)
	local bar = ConvertToCImageWidget(loading:GetWidget("bar"))
	bar_width = bar:GetRect().mWidth
	bar_height = bar:GetRect().mHeight
	show_progress(bar, 0)
end

-- The bar shows the loaded part of its picture, uncut at the end.
function show_progress(bar, part)
	local width = math.floor(bar_width * part + 0.5)
	bar:Hide(width < 1)
	if width >= 1 then
		bar:GetImage():SetSourceRect(CRect(0, 0, width, bar_height))
		bar:Resize(width, bar_height)
	end
end

function on_loading_update(window, elapsed)
	show_progress(ConvertToCImageWidget(window:GetWidget("bar")), the_app:GetLoadingThreadProgress())
end
