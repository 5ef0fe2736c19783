#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/ArchiveFile.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace archtest {

struct Base {
    virtual ~Base() = default;
    int a = 0;
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& a; }
};

struct Derived : Base {
    std::string name;
    template <class Ar> void serialize(Ar& ar, unsigned)
    {
        ar& boost::serialization::base_object<Base>(*this);
        ar& name;
    }
};

struct Plain {
    int x = 0;
    float f = 0;
    bool b = false;
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& x& f& b; }
};

} // namespace archtest

BOOST_CLASS_EXPORT_KEY2(archtest::Derived, "archtest::Derived")
BOOST_CLASS_EXPORT_IMPLEMENT(archtest::Derived)
BOOST_CLASS_TRACKING(archtest::Plain, boost::serialization::track_never)

namespace {

using zr::serialization::CSaveIArchive;
using zr::serialization::CSaveOArchive;

struct Bytes {
    std::string s;
    Bytes& u8(int v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& i16(int16_t v)
    {
        s.append(reinterpret_cast<const char*>(&v), 2);
        return *this;
    }
    Bytes& i32(int32_t v)
    {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& f32(float v)
    {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& str(const std::string& t)
    {
        i32(static_cast<int32_t>(t.size()));
        s += t;
        return *this;
    }
};

std::string Header()
{
    return Bytes().str("serialization::archive").u8(3).u8(4).u8(4).u8(4).u8(8).i32(1).s;
}

template <class... T> std::string Write(const T&... items)
{
    std::ostringstream os(std::ios::binary);
    {
        CSaveOArchive oa(os);
        ((oa << items), ...);
    }
    return os.str();
}

std::string ReadError(const std::string& bytes)
{
    std::istringstream is(bytes, std::ios::binary);
    try {
        CSaveIArchive ia(is);
        std::string s;
        std::vector<std::shared_ptr<archtest::Base>> v;
        ia >> s >> v;
    } catch (const boost::archive::archive_exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(SaveArchive, HeaderAndPrimitives)
{
    std::string empty = Write();
    EXPECT_EQ(empty.size(), 35u);
    EXPECT_EQ(empty, Header());
    EXPECT_EQ(Write(std::string("abc")), Header() + std::string("\x03\0\0\0abc", 7));
    archtest::Plain p;
    p.x = -2;
    p.f = 1.5f;
    p.b = true;
    long l = -7;
    unsigned long ul = 9;
    // An untracked class: class information once (tracking 0, version 0), then its members.
    EXPECT_EQ(Write(p, p, l, ul),
              Header() + Bytes().u8(0).u8(0).i32(-2).f32(1.5f).u8(1).i32(-2).f32(1.5f).u8(1).i32(-7).i32(9).s);
}

TEST(SaveArchive, SharedPointersBasePartsAndContainers)
{
    auto d = std::make_shared<archtest::Derived>();
    d->a = 5;
    d->name = "dd";
    std::vector<std::shared_ptr<archtest::Base>> twice{d, d};
    std::shared_ptr<archtest::Base> none;
    std::map<int, std::string> m{{2, "b"}, {1, "a"}};
    std::vector<int> vi{7, 8};
    std::set<int> si{3};

    Bytes expect;
    expect.s = Header();
    expect.u8(0).u8(1).i16(-1);                         // null shared pointer: its class info, class id -1
    expect.u8(0).u8(0).i32(2);                          // the vector: class info, count
    expect.i16(3).str("archtest::Derived").u8(1).u8(0); // first element: new class with its key
    expect.i32(0);                                      // object id 0
    expect.u8(1).u8(0).i32(1).i32(5);                   // base part: class info, object id 1, a
    expect.str("dd");
    expect.i16(3).i32(0);                               // second element: class and object references
    expect.u8(0).u8(0).i32(2);                          // map: class info, count
    expect.u8(0).u8(0).i32(1).str("a").i32(2).str("b"); // pairs: class info once, ascending keys
    expect.i32(2).i32(7).i32(8);                        // vector of int: count and elements
    expect.i32(1).i32(3);                               // set of int
    std::string bytes = Write(none, twice, m, vi, si);
    EXPECT_EQ(bytes, expect.s);

    std::istringstream is(bytes, std::ios::binary);
    CSaveIArchive ia(is);
    std::shared_ptr<archtest::Base> rnone = std::make_shared<archtest::Base>();
    std::vector<std::shared_ptr<archtest::Base>> rtwice;
    std::map<int, std::string> rm;
    std::vector<int> rvi;
    std::set<int> rsi;
    ia >> rnone >> rtwice >> rm >> rvi >> rsi;
    EXPECT_EQ(rnone, nullptr);
    ASSERT_EQ(rtwice.size(), 2u);
    EXPECT_EQ(rtwice[0], rtwice[1]);
    auto* rd = dynamic_cast<archtest::Derived*>(rtwice[0].get());
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(rd->a, 5);
    EXPECT_EQ(rd->name, "dd");
    EXPECT_EQ(rm, m);
    EXPECT_EQ(rvi, vi);
    EXPECT_EQ(rsi, si);
}

TEST(SaveArchive, DamagedFilesAreRefused)
{
    std::vector<std::shared_ptr<archtest::Base>> items{std::make_shared<archtest::Derived>()};
    const std::string good = Write(std::string("text"), items);
    EXPECT_EQ(ReadError(good), "");
    std::string sig = good;
    sig[4 + 3] = 'X';
    std::string version = good;
    version[26] = 4;
    std::string sizes = good;
    sizes[28] = 8;
    std::string probe = good;
    probe[31] = 2;
    std::string key = good;
    key[key.find("archtest") + 2] = 'X';
    std::string hugeString = good;
    hugeString[35 + 3] = 0x7F;
    std::string badBool = good; // the tracking byte of the class
    badBool[good.find("Derived") + 7] = 5;
    struct Case {
        std::string data;
        const char* error;
    } cases[] = {
        {sig, "invalid signature"},
        {good.substr(0, 10), "input stream error"},
        {version, "unsupported version"},
        {sizes, "incompatible native format"},
        {probe, "incompatible native format"},
        {key, "unregistered class"},
        {hugeString, "input stream error"},
        {badBool, "input stream error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.data), c.error);
    for (size_t n = 35; n < good.size(); ++n)
        EXPECT_EQ(ReadError(good.substr(0, n)), "input stream error") << n;
}

TEST(SaveArchive, ExportKeys)
{
    EXPECT_EQ(zr::serialization::kExportKeyCount, 68u);
    EXPECT_STREQ(zr::serialization::kExportKeys[0], "zr::gui::CWidgetComposition");
    EXPECT_STREQ(zr::serialization::kExportKeys[67], "zr::gui::CParticleWidget");
    static_assert(zr::serialization::IsExportKey("kx::CHole"));
    static_assert(!zr::serialization::IsExportKey("kx::CHol"));
    static_assert(!zr::serialization::IsExportKey("zr::gui::CBaseWidget"));
}

namespace archtest {

struct Node {
    std::shared_ptr<Node> next;
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& next; }
};

} // namespace archtest

TEST(SaveArchive, DeepNestingEndsTheReadCleanly)
{
    auto chain = [](int n) {
        auto head = std::make_shared<archtest::Node>();
        for (auto* p = head.get(); --n > 0; p = p->next.get())
            p->next = std::make_shared<archtest::Node>();
        return head;
    };
    auto read = [](const std::string& bytes) {
        std::istringstream is(bytes, std::ios::binary);
        CSaveIArchive ia(is);
        std::shared_ptr<archtest::Node> back;
        ia >> back;
        int n = 0;
        for (auto* p = back.get(); p; p = p->next.get())
            ++n;
        return n;
    };
    EXPECT_EQ(read(Write(chain(300))), 300);
    try {
        read(Write(chain(5000)));
        FAIL();
    } catch (const boost::archive::archive_exception& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
}

namespace archtest {

// Owns the object its raw pointer names, as some classes do.
struct Owner {
    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() { delete child; }
    Base* child = nullptr;
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& child; }
};

} // namespace archtest

// A damaged file that ends inside objects read through pointers: each object made so far is
// freed, once (the leak and address checkers of the test build watch).
TEST(SaveArchive, HalfReadObjectsAreFreedOnce)
{
    archtest::Owner owner;
    auto* derived = new archtest::Derived;
    derived->name = "child";
    owner.child = derived;
    auto shared = std::make_shared<archtest::Derived>();
    shared->name = "shared";
    std::vector<std::shared_ptr<archtest::Base>> items{shared, std::make_shared<archtest::Base>(), shared};
    const std::string good = Write(owner, items);
    for (size_t n = 35; n < good.size(); ++n) {
        std::istringstream is(good.substr(0, n), std::ios::binary);
        CSaveIArchive ia(is);
        archtest::Owner o;
        std::vector<std::shared_ptr<archtest::Base>> v;
        EXPECT_THROW(ia >> o >> v, boost::archive::archive_exception) << n;
    }

    // A shared pointer may not take an object from inside that object's own read: the cycle
    // would own itself and never be freed.
    auto node = std::make_shared<archtest::Node>();
    node->next = node;
    const std::string cycle = Write(node);
    node->next.reset();
    std::istringstream is(cycle, std::ios::binary);
    CSaveIArchive ia(is);
    std::shared_ptr<archtest::Node> back;
    try {
        ia >> back;
        FAIL();
    } catch (const boost::archive::archive_exception& e) {
        EXPECT_STREQ(e.what(), "pointer conflict");
    }
}

// The disk filling up (a file-size limit, with its signal ignored as the game does) makes the
// write fail: false, the old file as it was, no temporary file left.
TEST(SaveArchive, WriteUnderAFileSizeLimitFailsCleanly)
{
    qvtest::TempDir dir;
    const std::string path = dir.File("save");
    using zr::serialization::WriteArchiveFile;
    ASSERT_TRUE(WriteArchiveFile(path, [](CSaveOArchive& oa) { oa << std::string("old"); }));
    std::string old = dir.Read("save");
    // Under the limit the write succeeds and is the old file of the next one.
    for (size_t size : {size_t(100), size_t(5000), size_t(1) << 20}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int code;
            try {
                code = WriteArchiveFile(path, [&](CSaveOArchive& oa) { oa << std::string(size, 'x'); }) ? 1 : 0;
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << size;
        EXPECT_EQ(WEXITSTATUS(status), size < 1000 ? 1 : 0) << size << " (2: an exception escaped)";
        if (size < 1000) {
            old = dir.Read("save");
            EXPECT_EQ(old.size(), 35 + 4 + size);
            continue;
        }
        EXPECT_EQ(dir.Read("save"), old) << size;
        int entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            entries += e.path().filename() != "save";
        EXPECT_EQ(entries, 0) << size;
    }
}

TEST(SaveArchive, FilesAreReplacedWholeOrNotAtAll)
{
    qvtest::TempDir dir;
    const std::string path = dir.File("state");
    using zr::serialization::ReadArchiveFile;
    using zr::serialization::WriteArchiveFile;
    EXPECT_FALSE(ReadArchiveFile(path, [](CSaveIArchive&) { FAIL(); }));
    ASSERT_TRUE(WriteArchiveFile(path, [](CSaveOArchive& oa) { oa << std::string("first"); }));
    EXPECT_THROW(WriteArchiveFile(path,
                                  [](CSaveOArchive& oa) {
                                      oa << std::string("second");
                                      throw std::runtime_error("failed half way");
                                  }),
                 std::runtime_error);
    EXPECT_FALSE(WriteArchiveFile(dir.File("no/such/folder/file"), [](CSaveOArchive&) {}));
    std::string back;
    EXPECT_TRUE(ReadArchiveFile(path, [&](CSaveIArchive& ia) { ia >> back; }));
    EXPECT_EQ(back, "first");
    EXPECT_EQ(dir.Read("state"), Header() + std::string("\x05\0\0\0first", 9));
    std::ifstream leftover(path + ".tmp");
    EXPECT_FALSE(leftover.good());
}

namespace archtest {

// A member held by value and a pointer to it, as the current profile points into the list.
struct Holder {
    Base b;
    Base* raw = nullptr;
    std::shared_ptr<Base> shared;
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& b& raw& shared; }
};

} // namespace archtest

TEST(SaveArchive, PointersIntoObjectsReadByValue)
{
    archtest::Holder h;
    h.b.a = 7;
    h.raw = &h.b;
    std::string ok = Write(h);
    archtest::Holder back;
    {
        std::istringstream is(ok, std::ios::binary);
        CSaveIArchive ia(is);
        ia >> back;
    }
    EXPECT_EQ(back.raw, &back.b);
    EXPECT_EQ(back.b.a, 7);

    // A shared pointer may not take ownership of an object that lives inside another one.
    std::shared_ptr<archtest::Base> alias(std::shared_ptr<archtest::Base>(), &h.b);
    h.shared = alias;
    std::string conflict = Write(h);
    h.shared.reset();
    archtest::Holder bad;
    std::istringstream is(conflict, std::ios::binary);
    CSaveIArchive ia(is);
    try {
        ia >> bad;
        FAIL();
    } catch (const boost::archive::archive_exception& e) {
        EXPECT_STREQ(e.what(), "pointer conflict");
    }
    bad.shared.reset();
}

namespace archtest {

// A link that does not own what it names.
struct Link : Base {
    Base* to = nullptr;
    template <class Ar> void serialize(Ar& ar, unsigned)
    {
        ar& boost::serialization::base_object<Base>(*this);
        zr::serialization::SerializeReference(ar, to);
    }
};

// A link marked as owning nothing, so that the object it names may own it while it is read.
struct LeafLink : Link {
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& boost::serialization::base_object<Link>(*this); }
};

struct Owner2 : Base {
    std::shared_ptr<Base> held;
    template <class Ar> void serialize(Ar& ar, unsigned)
    {
        ar& boost::serialization::base_object<Base>(*this);
        ar& held;
    }
};

} // namespace archtest

BOOST_CLASS_EXPORT_KEY2(archtest::Link, "archtest::Link")
BOOST_CLASS_EXPORT_IMPLEMENT(archtest::Link)
BOOST_CLASS_EXPORT_KEY2(archtest::LeafLink, "archtest::LeafLink")
BOOST_CLASS_EXPORT_IMPLEMENT(archtest::LeafLink)
BOOST_CLASS_EXPORT_KEY2(archtest::Owner2, "archtest::Owner2")
BOOST_CLASS_EXPORT_IMPLEMENT(archtest::Owner2)

// An object that a file brings in through a link that does not own it belongs to the archive
// until a shared pointer takes it, and is freed with the archive when none does (the leak
// checker of the test build watches). A caption read before its box is the case of the game.
TEST(SaveArchive, ObjectsBroughtInThroughLinks)
{
    using Items = std::vector<std::shared_ptr<archtest::Base>>;
    auto read = [](const std::string& bytes, Items& items) {
        std::istringstream is(bytes, std::ios::binary);
        CSaveIArchive ia(is);
        ia >> items;
    };
    auto link = std::make_shared<archtest::Link>();
    auto target = std::make_shared<archtest::Derived>();
    target->name = "target";
    link->to = target.get();

    Items back;
    read(Write(Items{link, target}), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(static_cast<archtest::Link&>(*back[0]).to, back[1].get());
    EXPECT_EQ(back[1].use_count(), 1); // the archive let go of it
    back.clear();
    read(Write(Items{link}), back); // never taken: freed with the archive
    EXPECT_EQ(back.size(), 1u);

    // A box that owns the link naming it, the link listed first: the box is read from inside
    // the link's read and takes the link there, which only a class owning nothing allows.
    CSaveIArchive::AddLeafClass(
        &boost::serialization::type_info_implementation<archtest::LeafLink>::type::get_const_instance());
    for (bool leaf : {true, false}) {
        std::shared_ptr<archtest::Link> caption =
            leaf ? std::make_shared<archtest::LeafLink>() : std::make_shared<archtest::Link>();
        auto box = std::make_shared<archtest::Owner2>();
        box->held = caption;
        caption->to = box.get();
        const std::string bytes = Write(Items{caption, box});
        box->held.reset();
        if (!leaf) {
            try {
                read(bytes, back);
                FAIL();
            } catch (const boost::archive::archive_exception& e) {
                EXPECT_STREQ(e.what(), "pointer conflict");
            }
            continue;
        }
        read(bytes, back);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(static_cast<archtest::Owner2&>(*back[1]).held, back[0]);
        EXPECT_EQ(static_cast<archtest::Link&>(*back[0]).to, back[1].get());
        // Cut anywhere, the read fails cleanly and frees each object once.
        for (size_t n = 35; n < bytes.size(); ++n) {
            Items part;
            EXPECT_THROW(read(bytes.substr(0, n), part), boost::archive::archive_exception) << n;
        }
    }
}
