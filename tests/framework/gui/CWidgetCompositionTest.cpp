#include "framework/gui/CWidgetComposition.h"

#include "ProbeWidget.h"

#include "framework/gui/CCreatorRegistry.h"

#include "engine/graphics/MemoryImage.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qvtest::ProbeWidget;
using zr::gui::CBaseWidget;
using zr::gui::CWidgetComposition;

namespace {

constexpr uint32_t kTop = CBaseWidget::kAlwaysOnTop;

// A composition that logs the actions it gets and can clip.
class Box : public CWidgetComposition {
public:
    explicit Box(const std::string& id, uint32_t layer = 0, std::string* log = nullptr)
        : CWidgetComposition(id, layer), mLog(log)
    {
    }
    void OnAction(const std::string& action, CBaseWidget* sender) override
    {
        if (mLog)
            *mLog += GetId() + ".Action(" + action + "," + (sender ? sender->GetId() : "null") + "," +
                (GetParent() ? "linked" : "unlinked") + ") ";
    }
    void ClipToRect(bool on) { SetClip(on); }
    std::string* mLog;
};

std::string Order(const CWidgetComposition& c)
{
    std::string s;
    for (const auto& w : c.GetChildren())
        s += w->GetId() + ":" + std::to_string(w->GetLayer()) + " ";
    return s;
}

class CompositionTest : public ::testing::Test {
protected:
    std::shared_ptr<ProbeWidget> Probe(const std::string& id, uint32_t layer = 0)
    {
        return std::make_shared<ProbeWidget>(id, layer, &log);
    }
    std::string log;
    Box root{"root"};
};

} // namespace

TEST_F(CompositionTest, LayersChosenAndOrdered)
{
    root.AddWidget(Probe("a"));
    root.AddWidget(Probe("b"));
    root.AddWidget(Probe("c"));
    EXPECT_EQ(Order(root), "c:1 b:1 a:1 "); // the last one added is the top-most

    Box mixed("mixed");
    mixed.AddWidget(Probe("top", kTop));
    mixed.AddWidget(Probe("low")); // only always-on-top children: layer 1
    mixed.AddWidget(Probe("three", 3));
    mixed.AddWidget(Probe("five", 5)); // between 3 and always-on-top
    mixed.AddWidget(Probe("auto"));    // takes the top-most ordinary layer
    mixed.AddWidget(Probe("top2", kTop));
    EXPECT_EQ(Order(mixed), "top2:4294967295 top:4294967295 auto:5 five:5 three:3 low:1 ");

    // A layer change waits for the next update; ties keep their order.
    auto low = mixed.GetWidget("low");
    low->SetLayer(5);
    EXPECT_EQ(Order(mixed), "top2:4294967295 top:4294967295 auto:5 five:5 three:3 low:5 ");
    mixed.Update(10);
    EXPECT_EQ(Order(mixed), "top2:4294967295 top:4294967295 auto:5 five:5 low:5 three:3 ");

    // Drawn back to front: the top-most child last.
    Kivo::MemoryImage image;
    image.ResetToSize(4, 4);
    Kivo::Graphics g(&image);
    log.clear();
    root.Draw(&g);
    EXPECT_EQ(log, "a.Draw b.Draw c.Draw ");
}

TEST_F(CompositionTest, DispatchStopsAtModalAndTakenPresses)
{
    auto top = Probe("top"), modal = Probe("modal"), below = Probe("below"), off = Probe("off");
    root.AddWidget(below);
    root.AddWidget(modal);
    root.AddWidget(off);
    root.AddWidget(top);
    root.MoveTo(10.7f, 20);
    off->Disable(true);
    off->SetModal(true); // a disabled modal child ends nothing
    modal->SetModal(true);

    struct {
        std::function<void()> send;
        const char* expect;
    } cases[] = {
        {[&] { root.MouseMove(15, 25); }, "top.Move(5,5) modal.Move(5,5) "},
        {[&] { root.MouseDrag(10, 20); }, "top.Drag(0,0) modal.Drag(0,0) "},
        {[&] { root.KeyDown(65, 4); }, "top.KeyDown(65,4) modal.KeyDown(65,4) "},
        {[&] { root.CharInput('x', 1); }, "top.Char(x,1) modal.Char(x,1) "},
        {[&] { root.MouseWheel(-2); }, "top.Wheel(-2) modal.Wheel(-2) "},
        {[&] { EXPECT_FALSE(root.MouseDown(11, 21, 1, 2)); }, "top.Down(1,1,1,2) modal.Down(1,1,1,2) "},
        {[&] { root.MouseUp(0, 0, 2); }, "top.Up(-10,-20,2) modal.Up(-10,-20,2) "},
    };
    for (const auto& c : cases) {
        log.clear();
        c.send();
        EXPECT_EQ(log, c.expect);
    }

    // A press taken by a child ends the walk there, but the composition does not take it.
    modal->SetModal(false);
    top->takesPress = true;
    log.clear();
    EXPECT_FALSE(root.MouseDown(10, 20, 0, 0));
    EXPECT_FALSE(root.DoubleClick(10, 20));
    EXPECT_EQ(log, "top.Down(0,0,0,0) top.Double(0,0) ");
    top->takesPress = false;
    log.clear();
    root.KeyUp(1, 0);
    EXPECT_EQ(log, "top.KeyUp(1,0) modal.KeyUp(1,0) below.KeyUp(1,0) ");

    // A disabled composition gets no input from its parent and updates no child, but is drawn.
    Box outer("outer");
    auto inner = std::make_shared<Box>("inner");
    auto leaf = Probe("leaf");
    inner->AddWidget(leaf);
    outer.AddWidget(inner);
    inner->Disable(true);
    EXPECT_FALSE(leaf->IsEnabled());
    log.clear();
    outer.MouseMove(1, 1);
    outer.Update(10);
    Kivo::MemoryImage image;
    image.ResetToSize(2, 2);
    Kivo::Graphics g(&image);
    outer.Draw(&g);
    EXPECT_EQ(log, "leaf.Draw ");
}

TEST_F(CompositionTest, RemovedChildrenStayListedUntilTheNextUpdate)
{
    auto a = Probe("a"), b = Probe("b"), twin = Probe("b");
    root.AddWidget(a);
    root.AddWidget(twin);
    root.AddWidget(b); // "b" twice: by id the first (top-most) goes
    EXPECT_FALSE(root.RemoveWidget("nobody"));
    EXPECT_FALSE(root.RemoveWidget(Probe("stranger")));
    EXPECT_TRUE(root.RemoveWidget("b"));
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(twin->GetParent(), &root);
    // Still drawn, still given input, still found.
    EXPECT_EQ(root.GetWidget("b"), b);
    log.clear();
    root.KeyDown(1, 0);
    EXPECT_EQ(log, "b.KeyDown(1,0) b.KeyDown(1,0) a.KeyDown(1,0) ");
    // Removing it again before the update: it is no longer its composition's child.
    EXPECT_THROW(root.RemoveWidget(b.get()), std::runtime_error);
    log.clear();
    root.UpdateFrame(5);
    EXPECT_EQ(log, "b.UpdateFrame(5) a.UpdateFrame(5) ");
    EXPECT_EQ(root.GetWidget("b"), twin);
    EXPECT_EQ(b.use_count(), 1);

    // Removal from inside an update: the pass goes on over the list as it was.
    a->onUpdate = [&] { root.RemoveWidget(twin); };
    twin->onUpdate = [&] { root.RemoveWidget(a); };
    log.clear();
    root.Update(10);
    EXPECT_EQ(log, "b.Update(10) a.Update(10) ");
    root.Update(10);
    EXPECT_TRUE(root.GetChildren().empty());
}

TEST_F(CompositionTest, AddAndRemoveReportToCompositionsAndErrorsNameThem)
{
    auto child = std::make_shared<Box>("child", 0, &log);
    root.AddWidget(child);
    EXPECT_TRUE(root.RemoveWidget(child));
    EXPECT_EQ(log, "child.Action(on_add,null,linked) child.Action(on_remove,null,linked) ");
    root.Update(10);

    struct {
        std::function<void()> call;
        std::string error;
    } errors[] = {
        {[&] { child->OnAdd(nullptr); }, "Trying to add widget \"child\" to NULL composition."},
        {[&] { child->OnRemove(nullptr); }, "Trying to remove widget \"child\" from NULL composition."},
        {[&] { child->OnRemove(&root); },
         "When trying to remove widget \"child\" from composition \"root\".\nElement was not added to that "
         "composition."},
        {[&] {
             Box other("other");
             other.AddWidget(child);
             root.AddWidget(child);
         },
         "When trying to add widget \"child\" to composition \"root\".\nWidget already added to composition "
         "\"other\"."},
        {[&] { child->AddWidget(child); },
         "Trying to add widget \"child\" to itself or to a composition inside "
         "it (\"child\")."},
        {[&] { root.AddWidget(std::shared_ptr<CBaseWidget>()); }, "Trying to add NULL widget to composition \"root\"."},
    };
    for (const auto& e : errors) {
        try {
            e.call();
            ADD_FAILURE() << e.error;
        } catch (const std::exception& x) {
            EXPECT_EQ(x.what(), e.error);
        }
    }
    // The child whose OnAdd failed is not left listed, and keeps its layer.
    EXPECT_TRUE(root.GetChildren().empty());
    // The other composition is gone: its child's link went with it.
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(CompositionTest, AdoptingTakesOnlyWidgetsWithoutOwner)
{
    auto* loose = new ProbeWidget("loose", 0, &log);
    root.AddWidget(loose);
    EXPECT_TRUE(loose->HasOwner());
    // Adopting it again would make a second owner.
    try {
        root.AddWidget(loose);
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Widget \"loose\" already has an owner; it cannot be adopted by composition \"root\".");
    }
    EXPECT_EQ(root.GetChildren().size(), 1u);

    // A failed adoption leaves the widget to its caller, unowned.
    Box other("other");
    auto* kept = new ProbeWidget("kept", 0, &log);
    other.AddWidget(kept);
    root.RemoveWidget("loose");
    root.Update(10); // the composition's share is gone: loose is destroyed
    auto* stray = new ProbeWidget("stray", 0, &log);
    stray->OnAdd(&other); // linked elsewhere without an owner
    EXPECT_THROW(root.AddWidget(stray), std::runtime_error);
    EXPECT_FALSE(stray->HasOwner());
    stray->OnRemove(&other);
    root.AddWidget(stray);
    EXPECT_TRUE(stray->HasOwner());
}

TEST_F(CompositionTest, ClearingDropsLinksAndIsSafeInsideWalks)
{
    auto keep = Probe("keep"), other = Probe("other");
    root.AddWidget(keep);
    root.AddWidget(other);
    root.ClearWidgets();
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(keep->GetParent(), nullptr);
    {
        Box temporary("temporary");
        temporary.AddWidget(keep);
    }
    EXPECT_EQ(keep->GetParent(), nullptr);

    // A child clears its own parent from its mouse handler (a template reload from a script);
    // the walk ends safely and the children added meanwhile stay.
    auto first = Probe("first"), second = Probe("second");
    root.AddWidget(second);
    root.AddWidget(first);
    first->onMouseUp = [&] {
        root.ClearWidgets();
        root.AddWidget(Probe("rebuilt"));
    };
    log.clear();
    root.MouseUp(0, 0, 0);
    EXPECT_EQ(log, "first.Up(0,0,0) rebuilt.Up(0,0,0) ");
    EXPECT_EQ(Order(root), "rebuilt:1 ");
    EXPECT_EQ(first.use_count(), 1);

    // A nested pass over the same composition (a modal loop run from a handler) drops removed
    // children while the outer walk still stands on them.
    // Only the composition owns them, so the nested pass destroys the victim.
    root.ClearWidgets();
    root.AddWidget(Probe("last", 1));
    auto made = Probe("victim");
    ProbeWidget* victim = made.get();
    root.AddWidget(made);
    made = Probe("outer");
    ProbeWidget* outerRaw = made.get();
    root.AddWidget(made);
    made.reset();
    outerRaw->onMouseUp = [&] {
        root.RemoveWidget(outerRaw);
        root.RemoveWidget(victim);
        root.Update(10);
    };
    log.clear();
    root.MouseUp(0, 0, 0);
    EXPECT_EQ(log, "outer.Up(0,0,0) last.Update(10) last.Up(0,0,0) ");
    EXPECT_EQ(Order(root), "last:1 ");
}

TEST_F(CompositionTest, HideAndDisableReachEveryDescendant)
{
    auto inner = std::make_shared<Box>("inner");
    auto leaf = Probe("leaf");
    inner->AddWidget(leaf);
    root.AddWidget(inner);
    leaf->Hide(true);
    log.clear();
    root.Hide(false); // showing shows the child hidden on its own
    EXPECT_TRUE(leaf->IsVisible());
    EXPECT_EQ(log, "leaf.OnHide(0) ");
    root.Disable(true);
    EXPECT_FALSE(leaf->IsEnabled());
    EXPECT_FALSE(inner->IsEnabled());
}

TEST_F(CompositionTest, ClipAndTranslateForChildren)
{
    Kivo::MemoryImage image;
    image.ResetToSize(20, 20);
    Kivo::Graphics g(&image);
    auto box = std::make_shared<Box>("box");
    box->MoveTo(5, 5);
    box->Resize(6, 6);
    auto fill = Probe("fill");
    fill->MoveTo(-10, 2);
    fill->Resize(40, 40);
    fill->color = Kivo::Color(255, 0, 0);
    box->AddWidget(fill);
    root.AddWidget(box);
    root.MoveTo(1, 1);
    root.Draw(&g);
    const uint32_t* px = image.GetPixelBits();
    EXPECT_EQ(px[19 * 20 + 0], 0xFFFF0000u); // unclipped: the child reaches the corner
    image.ClearBits();
    box->ClipToRect(true);
    root.Draw(&g);
    int red = 0;
    for (int i = 0; i < 400; ++i)
        red += px[i] == 0xFFFF0000u;
    // Clipped to the box's own rectangle: (5..10, 5..10) in the root's coordinates, so (6..11,
    // 6..11) on the image, and the child starts 2 below the box's top.
    EXPECT_EQ(red, 6 * 4);
    EXPECT_EQ(px[8 * 20 + 6], 0xFFFF0000u);
    EXPECT_EQ(px[7 * 20 + 6], 0u);
    EXPECT_EQ(px[8 * 20 + 12], 0u);
}

namespace {

std::string* gBuilt = nullptr;
zr::gui::CCreatorRegistrar gProbeRegistrar(&zr::gui::CreateWidget<ProbeWidget>, "probe_widget");
zr::gui::CCreatorRegistrar gBoxRegistrar(
    [](const zr::gui::CLoader::CTemplate* t) -> std::shared_ptr<CBaseWidget> {
        auto box = std::make_shared<Box>("", 0, gBuilt);
        box->LoadFromTemplate(t);
        return box;
    },
    "probe_box");

} // namespace

TEST_F(CompositionTest, TemplatesBuildChildrenThroughTheRegistry)
{
    auto& registry = zr::gui::CCreatorRegistry::Instance();
    try {
        registry.Register(&zr::gui::CreateWidget<ProbeWidget>, "probe_widget");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Trying to register creator on keyword \"probe_widget\" twice!");
    }
    registry.Register(nullptr, "nothing_made");
    EXPECT_FALSE(registry.IsRegistered("nothing_made"));
    EXPECT_EQ(registry.Create(nullptr), nullptr);

    qvtest::TempDir dir;
    dir.Write("t.xml",
              "<T><base><Probe_Widget id='inherited'/></base>"
              "<screen inherite='base' x='3' visible='0' layer='always_on_top'>"
              "<probe_widget id='one' layer='2'/><handler action='x'/><unknown_widget/>"
              "<probe_box id='nested'><probe_widget id='deep' y='4'/></probe_box>"
              "<probe_widget id='two' layer='2'/></screen></T>");
    zr::gui::CLoader loader;
    loader.LoadFile(dir.File("t.xml"));
    ProbeWidget::sTemplateLog = &log;
    gBuilt = &log;
    Box screen("");
    screen.LoadFromTemplate(loader.GetTemplate("screen"));
    ProbeWidget::sTemplateLog = nullptr;
    gBuilt = nullptr;
    EXPECT_EQ(Order(screen), "inherited:2 two:2 nested:2 one:2 ");
    EXPECT_EQ(screen.GetLayer(), kTop);
    EXPECT_EQ(screen.GetRect().mX, 3);
    // "visible" comes after the children are built, so it reaches them.
    EXPECT_FALSE(screen.GetWidget("one")->IsVisible());
    auto nested = std::dynamic_pointer_cast<CWidgetComposition>(screen.GetWidget("nested"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetWidget("deep")->GetRect().mY, 4);
    EXPECT_EQ(nested->GetWidget("deep")->GetParent(), nested.get());
}

// A composition inside a template that inherits that very template would build itself for ever.
TEST_F(CompositionTest, ATemplateThatContainsItselfIsRefusedByName)
{
    qvtest::TempDir dir;
    dir.Write("t.xml", "<T><loop><probe_box id='inner' inherite='loop'/></loop></T>");
    zr::gui::CLoader loader;
    loader.LoadFile(dir.File("t.xml"));
    Box screen("");
    try {
        screen.LoadFromTemplate(loader.GetTemplate("loop"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"inner\""), std::string::npos) << e.what();
    }
}

namespace {

size_t gCounted = 0;
zr::gui::CCreatorRegistrar gCountedLeaf(
    [](const zr::gui::CLoader::CTemplate*) -> std::shared_ptr<CBaseWidget> {
        ++gCounted;
        return std::make_shared<ProbeWidget>("", 0, nullptr);
    },
    "counted_leaf");
zr::gui::CCreatorRegistrar gCountedBox(
    [](const zr::gui::CLoader::CTemplate* t) -> std::shared_ptr<CBaseWidget> {
        ++gCounted;
        auto box = std::make_shared<CWidgetComposition>();
        box->LoadFromTemplate(t);
        return box;
    },
    "counted_box");

// Templates l0 .. l<levels - 1>: level k holds two boxes inheriting level k + 1, the last level two
// leaves. Built from l0: 2^(levels + 1) - 2 widgets.
std::string DoublingTemplates(int levels)
{
    std::string xml = "<T>";
    for (int k = 0; k < levels; ++k) {
        const std::string child = k + 1 < levels ? "<counted_box inherite='l" + std::to_string(k + 1) + "'/>"
                                                 : std::string("<counted_leaf/>");
        xml += "<l" + std::to_string(k) + ">" + child + child + "</l" + std::to_string(k) + ">";
    }
    return xml + "</T>";
}

} // namespace

// Children that inherit templates with two children each double with every level: a few lines
// of XML would build millions of widgets. One build stops once it has made the limit, naming
// the template it started from; the next build counts afresh.
TEST_F(CompositionTest, ATemplateBuildingMoreWidgetsThanTheLimitIsRefusedByName)
{
    const size_t limit = CWidgetComposition::kMaxTemplateWidgets;
    // Just past the limit.
    int levels = 1;
    while ((size_t(1) << (levels + 1)) - 2 <= limit)
        ++levels;
    qvtest::TempDir dir;
    dir.Write("t.xml", DoublingTemplates(levels));
    zr::gui::CLoader loader;
    loader.LoadFile(dir.File("t.xml"));

    gCounted = 0;
    try {
        CWidgetComposition screen("screen");
        screen.LoadFromTemplate(loader.GetTemplate("l0"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Template \"l0\""), std::string::npos) << what;
        EXPECT_NE(what.find(std::to_string(limit)), std::string::npos) << what;
    }
    EXPECT_EQ(gCounted, limit);

    gCounted = 0;
    CWidgetComposition small("small");
    small.LoadFromTemplate(loader.GetTemplate("l" + std::to_string(levels - 3)));
    EXPECT_EQ(gCounted, 14u);
}

// The game's largest window builds a few dozen widgets from its templates. A build of 16,382
// (thirteen levels of doubling, a few hundred bytes of XML) is refused before it is made: each
// widget costs kilobytes and time, so a limit far above real screens would let a small file
// take a large share of memory and seconds first.
TEST_F(CompositionTest, ATemplateOfSixteenThousandWidgetsIsRefused)
{
    qvtest::TempDir dir;
    dir.Write("t.xml", DoublingTemplates(13));
    zr::gui::CLoader loader;
    loader.LoadFile(dir.File("t.xml"));
    gCounted = 0;
    CWidgetComposition screen("screen");
    EXPECT_THROW(screen.LoadFromTemplate(loader.GetTemplate("l0")), std::runtime_error);
    EXPECT_LT(gCounted, 16382u);
}
