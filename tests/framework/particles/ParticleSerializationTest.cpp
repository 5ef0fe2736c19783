// Particle trees in save archives: the byte layout of a node, a whole tree that goes on from where
// it was after a round trip, and damaged input refused without leaks.
#include "framework/particles/CBezierMoveAction.h"
#include "framework/particles/CChangeSizeAction.h"
#include "framework/particles/CColorAction.h"
#include "framework/particles/CCycleFadeAction.h"
#include "framework/particles/CDieOnChildDiesAction.h"
#include "framework/particles/CFadeAction.h"
#include "framework/particles/CLineMoveAction.h"
#include "framework/particles/CLuaAction.h"
#include "framework/particles/CLuaEmitter.h"
#include "framework/particles/CLuaParamStringEmitter.h"
#include "framework/particles/CLuaStringAction.h"
#include "framework/particles/CMaskMoveAction.h"
#include "framework/particles/CMoveAction.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/CRotateAction.h"
#include "framework/particles/CScaleAction.h"
#include "framework/particles/CShapeAmuletMoveAction.h"
#include "framework/particles/CSpiralMoveAction.h"
#include "framework/particles/CTextParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include "ParticleTestSupport.h"
#include "common/ArchiveBytes.h"
#include "framework/gui/GuiTestSupport.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

using namespace zr::graphics;
using Kivo::KivoVector2;

namespace {

template <class T> std::string Write(const std::shared_ptr<T>& p)
{
    std::ostringstream os(std::ios::binary);
    {
        zr::serialization::CSaveOArchive oa(os);
        oa << p;
    }
    return os.str();
}

template <class T> std::shared_ptr<T> Read(const std::string& bytes)
{
    std::istringstream is(bytes, std::ios::binary);
    zr::serialization::CSaveIArchive ia(is);
    std::shared_ptr<T> p;
    ia >> p;
    return p;
}

// Everything a node saves that the particles' look and motion depend on.
void ExpectSameNode(const CParticleNode& a, const CParticleNode& b)
{
    EXPECT_EQ(a.GetState(), b.GetState());
    EXPECT_EQ(a.GetLifeCounter(), b.GetLifeCounter());
    EXPECT_EQ(a.GetPosition().x, b.GetPosition().x);
    EXPECT_EQ(a.GetPosition().y, b.GetPosition().y);
    EXPECT_EQ(a.GetPrevPosition().x, b.GetPrevPosition().x);
    EXPECT_EQ(a.GetSpeed().y, b.GetSpeed().y);
    EXPECT_EQ(a.GetAngle(), b.GetAngle());
    EXPECT_EQ(a.GetScale(), b.GetScale());
    EXPECT_EQ(a.GetSize().x, b.GetSize().x);
    EXPECT_EQ(a.GetColor(), b.GetColor());
    EXPECT_EQ(a.IsDead(), b.IsDead());
    ASSERT_EQ(a.GetParticleNumber(), b.GetParticleNumber());
    for (int i = 0; i < a.GetParticleNumber(); ++i)
        ExpectSameNode(*a.GetParticle(unsigned(i)), *b.GetParticle(unsigned(i)));
}

class ParticleSaveTest : public qvtest::GuiTest {
protected:
    ParticleSaveTest()
    {
        qvtest::WritePicture(files.File("spark.png"), 6, 6, [](int, int) { return 0xFFFFFFFFu; });
        files.Write("font.txt",
                    "SetDefaultPointSize 8;\n"
                    "Define Widths (3 5);\n"
                    "CreateHorzSpanRectList Rects (0 0 0 8) Widths;\n"
                    "CreateLayer Main;\n"
                    "LayerSetImage Main 'glyphs.png';\n"
                    "LayerSetImageMap Main (' ' '5') Rects;\n"
                    "LayerSetCharWidths Main (' ' '5') Widths;\n");
        qvtest::WritePicture(files.File("glyphs.png"), 8, 8, [](int, int) { return 0xFFFFFFFFu; });
        LoadImages("<Image id='SPARK' path='spark.png'/><Font id='FONT' path='font.txt'/>");
    }
};

} // namespace

TEST_F(ParticleSaveTest, NodeByteForByte)
{
    auto node = std::make_shared<CParticleNode>();
    auto fade = std::make_shared<CFadeAction>(255, 0);
    fade->StartActionTime(5);
    fade->EndActionTime(105);
    node->AddAction(fade);
    node->SetLifetime(100);
    node->SetPosition(1, 2);
    node->SetDrawMode(false);
    node->Start();
    node->Update(10);

    qvtest::ArchiveBytes b = qvtest::ArchiveBytes::Header();
    b.cls(false, 1);                                        // shared_ptr<CParticleNode>: class 0, version 1
    b.i16(1).cls(true);                                     // the declared class itself: no key, tracked
    b.i32(0);                                               // object id 0
    b.cls(false).i32(1);                                    // the action vector (class 2): one element
    b.cls(false, 1);                                        // shared_ptr<CParticleAction> (class 3)
    b.i16(5).str("zr::graphics::CFadeAction").cls(true);    // CParticleAction took class 4
    b.i32(1);                                               // object id of the action
    b.cls(true).i32(2);                                     // its CParticleAction part
    b.f32(10).f32(5).f32(105).i32(1).f32(0).u8(0);          // time, start, end, mode, period, done
    b.i32(255).i32(0).u8(0);                                // from, to, end applied
    b.cls(false).i32(0);                                    // no children
    b.i32(1).f32(100).f32(10).f32(0);                       // state, lifetime, life counter, angle
    b.cls(false).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0); // speed, acceleration, size
    b.f32(1);                                               // scale
    b.f32(1).f32(2).f32(0).f32(0).f32(1).f32(2);            // position, previous, start
    b.cls(false).i32(242).i32(255).i32(255).i32(255);       // colour: the fade has begun, alpha 242
    b.cls(true).i32(3).str("");                             // the image handle, object id 3, no id
    b.cls(false).i32(0).i32(0);                             // size (the integer vector class, new)
    b.cls(false).i32(0).i32(0).i32(0).i32(0);               // source rectangle
    b.f32(10).i32(0);                                       // time, flags
    b.f32(0).f32(0).f32(0).f32(1);                          // centre (vector class known), angle, scale
    b.i32(242).i32(255).i32(255).i32(255).i32(0);           // colour, plays left
    b.u8(0);                                                // eternal
    b.i16(-1);                                              // the node link, always null
    b.cls(false, 1).i16(-1);                                // no emitter
    b.u8(0);                                                // drawn normally
    EXPECT_EQ(Write(node), b.s);
}

TEST_F(ParticleSaveTest, TreeGoesOnWhereItWas)
{
    qvtest::ParticleLua machine("particle save machine");
    ASSERT_TRUE(machine.DoString("n = 0 function tick(node, dt) n = n + 1 end function emit(node) n = n + 10 end"));
    machine.RegisterSavedFunction("tick");
    machine.RegisterSavedFunction("emit");
    auto widget = std::make_shared<zr::gui::CParticleWidget>("burst", 4);
    widget->MoveTo(30, 40);
    auto root = std::make_shared<CParticleNode>(std::make_shared<CLuaEmitter>(&machine, "emit", 40), false);
    root->SetLifetime(5000);
    root->SetImage("SPARK");
    root->AddAction(std::make_shared<CLuaAction>(&machine, "tick"));
    root->AddAction(std::make_shared<CLuaStringAction>(&machine, "n = n + 100"));
    root->AddAction(std::make_shared<CDieOnChildDiesAction>());
    auto add = [&](std::shared_ptr<CParticleNode> n, std::shared_ptr<CParticleAction> a, float start = 0,
                   float end = 400) {
        a->StartActionTime(start);
        a->EndActionTime(end);
        n->AddAction(a);
        n->SetLifetime(600);
        root->InsertParticle(n);
        return n;
    };
    auto moving = std::make_shared<CParticleNode>();
    moving->SetSpeed(50, -20);
    moving->SetAccel(0, 30);
    moving->AddAction(std::make_shared<CMoveAction>());
    add(moving, std::make_shared<CRotateAction>(2.f));
    add(std::make_shared<CParticleNode>(), std::make_shared<CLineMoveAction>(0.f, 0.f, 90.f, 30.f));
    add(std::make_shared<CParticleNode>(),
        std::make_shared<CBezierMoveAction>(KivoVector2(0, 0), KivoVector2(10, 90), KivoVector2(80, 90),
                                            KivoVector2(90, 0)));
    add(std::make_shared<CParticleNode>(),
        std::make_shared<CShapeAmuletMoveAction>(KivoVector2(0, 0), KivoVector2(1, 1), KivoVector2(2, 2),
                                                 KivoVector2(3, 3)));
    add(std::make_shared<CParticleNode>(), std::make_shared<CSpiralMoveAction>(5.f, 5.f, 60.f, 20.f, 4.f, false));
    add(std::make_shared<CParticleNode>(), std::make_shared<CMaskMoveAction>(2));
    auto text = std::make_shared<CTextParticleNode>("55", "FONT");
    add(text, std::make_shared<CFadeAction>(255, 10));
    add(std::make_shared<CParticleNode>(), std::make_shared<CCycleFadeAction>(20.f, 220.f));
    auto pulsing = std::make_shared<CParticleNode>();
    auto pulse = std::make_shared<CScaleAction>(1.f, 2.f);
    pulse->PeriodActionTime(7, 0, 200);
    pulsing->AddAction(pulse);
    add(pulsing, std::make_shared<CChangeSizeAction>(4.f, 4.f, 12.f, 8.f));
    add(std::make_shared<CParticleNode>(),
        std::make_shared<CColorAction>(Kivo::Color(10, 20, 30), Kivo::Color(250, 200, 150), 300.f));
    auto deep =
        std::make_shared<CParticleNode>(std::make_shared<CLuaParamStringEmitter>(&machine, "emit", "p", 25), true);
    deep->InsertParticle(std::make_shared<CParticleNode>());
    root->InsertParticle(deep);
    widget->AddParticleNode(root);
    widget->Start();
    for (int i = 0; i < 17; ++i)
        widget->Update(10);

    const std::string saved = Write(std::shared_ptr<zr::gui::CBaseWidget>(widget));
    auto loaded = std::dynamic_pointer_cast<zr::gui::CParticleWidget>(Read<zr::gui::CBaseWidget>(saved));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetRect().mX, 30);
    EXPECT_EQ(loaded->GetLayer(), 4u);
    EXPECT_EQ(Write(std::shared_ptr<zr::gui::CBaseWidget>(loaded)), saved);
    // The text picture is rendered again; the image handle finds the spark again by its id.
    auto* loadedRoot = loaded->GetParticleNode(0);
    EXPECT_NE(loadedRoot->GetImage().GetImage(), nullptr);
    auto* loadedText = dynamic_cast<CTextParticleNode*>(loadedRoot->GetParticle(6));
    ASSERT_NE(loadedText, nullptr);
    ASSERT_NE(loadedText->GetImage().GetImage(), nullptr);
    EXPECT_EQ(loadedText->GetImage().GetImage()->GetWidth(), 3 + 5 + 5 + 3);

    // Both trees go on in step: the same positions, colours and deaths, update after update, and
    // the restored actions and emitters call into the machine they named.
    ExpectSameNode(*root, *loadedRoot);
    for (int i = 0; i < 60; ++i) {
        widget->Update(10);
        loaded->Update(10);
        ExpectSameNode(*root, *loadedRoot);
        if (HasFailure())
            FAIL() << "after " << (i + 1) << " more updates";
    }
}

// A save names the functions of Lua actions and emitters, never code: read back, they call only
// the functions their machine lists as ones a save may name, a string action is kept without its
// text, and a save that brings a text is refused before anything runs.
TEST_F(ParticleSaveTest, ASaveNamesRegisteredFunctionsAndCarriesNoCode)
{
    qvtest::ParticleLua machine("general lua machine");
    ASSERT_TRUE(machine.DoString("t, s, o, e, code = 0, 0, 0, 0, 0\n"
                                 "function tick() t = t + 1 end function star(node, p) s = s + tonumber(p) end\n"
                                 "function other() o = o + 1 end function emit() e = e + 1 end"));
    machine.RegisterSavedFunction("tick");
    machine.RegisterSavedFunction("star");
    auto node =
        std::make_shared<CParticleNode>(std::make_shared<CLuaParamStringEmitter>(&machine, "star", "7", 0), true);
    node->AddAction(std::make_shared<CLuaAction>(&machine, "tick"));
    node->AddAction(std::make_shared<CLuaAction>(&machine, "other"));
    node->AddAction(std::make_shared<CLuaStringAction>(&machine, "code = code + 1"));
    auto second = std::make_shared<CParticleNode>(std::make_shared<CLuaEmitter>(&machine, "emit", 0), true);
    auto tree = std::make_shared<CParticleNode>();
    for (auto& n : {tree, node, second}) {
        n->SetEternal(true);
        n->Start();
    }
    tree->InsertParticle(node);
    tree->InsertParticle(second);
    auto counts = [&] {
        machine.DoString("counts = t .. s .. o .. e .. code t, s, o, e, code = 0, 0, 0, 0, 0");
        lua_State* L = machine.GetLuaState();
        lua_getglobal(L, "counts");
        const std::string c = lua_tostring(L, -1);
        lua_pop(L, 1);
        return c;
    };
    qvtest::Step(*tree, 1);
    EXPECT_EQ(counts(), "17111");

    const std::string saved = Write(tree);
    EXPECT_EQ(saved.find("code"), std::string::npos);
    auto loaded = Read<CParticleNode>(saved);
    qvtest::Step(*loaded, 1);
    EXPECT_EQ(counts(), "17000");

    // The same save with the string action's text put back: refused, and nothing ran.
    const std::string id = "general lua machine";
    const std::string emptyCode = qvtest::ArchiveBytes().str(id).str("").s;
    const size_t at = saved.find(emptyCode);
    ASSERT_NE(at, std::string::npos);
    const std::string text = "code = code + 1000";
    const std::string hostile =
        saved.substr(0, at) + qvtest::ArchiveBytes().str(id).str(text).s + saved.substr(at + emptyCode.size());
    try {
        auto read = Read<CParticleNode>(hostile);
        qvtest::Step(*read, 1);
        ADD_FAILURE() << "a save carrying code was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a save may not carry code"), std::string::npos) << e.what();
    }
    EXPECT_EQ(counts(), "00000");
}

TEST_F(ParticleSaveTest, DamagedTreesAreRefused)
{
    auto node = std::make_shared<CParticleNode>();
    node->InsertParticle(std::make_shared<CParticleNode>());
    std::string bytes = Write(node);
    // The child's node link, the first in the stream, made to name a node: a new one (an object
    // id past those read) or the root being read (object 0). Both are refused, and nothing leaks.
    const std::string nullLink("\xff\xff\x00\x01\xff\xff", 6); // the link, then the emitter: none
    const size_t at = bytes.find(nullLink);
    ASSERT_NE(at, std::string::npos);
    for (const std::string& objectId : {std::string("\x63\x00\x00\x00", 4), std::string(4, '\0')}) {
        const std::string damaged = bytes.substr(0, at) + std::string(2, '\0') + objectId + bytes.substr(at + 2);
        EXPECT_THROW(Read<CParticleNode>(damaged), boost::archive::archive_exception);
    }
    EXPECT_NE(Read<CParticleNode>(bytes), nullptr);
    for (size_t cut : {size_t(40), bytes.size() / 2, bytes.size() - 1})
        EXPECT_THROW(Read<CParticleNode>(bytes.substr(0, cut)), boost::archive::archive_exception) << cut;
}
