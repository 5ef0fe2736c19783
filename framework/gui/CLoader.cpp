#include "framework/gui/CLoader.h"

#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CWidgetComposition.h"
#include "framework/gui/TemplateValues.h"
#include "framework/gui/XmlDocument.h"

#include "engine/graphics/Color.h"

#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace zr {
namespace gui {
namespace {

// Template reads in progress (main thread only).
int gReadDepth = 0;

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

const std::string* OwnAttribute(const CLoader::CTemplate& t, const std::string& name)
{
    auto it = t.GetOwnAttributes().find(name);
    return it == t.GetOwnAttributes().end() ? nullptr : &it->second;
}

// What the templates of one file give the windows built from them, as plain values: a saved
// window is judged by it after the templates are replaced or their loader is gone. It keeps the
// shape of the templates (an element inheriting another links to it), so it grows with the file
// however often its templates are inherited.
struct Given {
    static constexpr size_t kNone = ~size_t(0);
    // An element of the file, or one that an element of the file inherits or holds through
    // "inherite": the places of its own child elements by the id each gives, its own <handler>s
    // (action, "widget_id", function), the place of the template it inherits, and for the
    // file's own elements the handler slots they give (read through "inherite").
    struct Place {
        std::map<std::string, std::vector<size_t>> children;
        std::set<std::tuple<std::string, std::string, std::string>> handlers;
        std::map<int, std::string> slots;
        size_t inherited = kNone;
    };
    std::vector<Place> places;
    // The file's own elements (at any depth, <handler>s aside) by the id they give.
    std::multimap<std::string, size_t> elements;
    // Every id the file's elements give or its <handler>s name, the empty id aside.
    std::set<std::string> named;

    // Calls f with the place and those it inherits, as far as a template reads its chain.
    template <class F> void AlongChain(size_t at, F f) const
    {
        for (int hops = 0; at != kNone && hops <= CLoader::kMaxInheritDepth; ++hops, at = places[at].inherited)
            f(places[at]);
    }
};

// What each file read so far gives, as its last read left it (by any loader; main thread only).
std::map<std::string, Given>& GivenByFile()
{
    static std::map<std::string, Given> given;
    return given;
}

// What the file's top-level templates give, with each element they hold or inherit recorded once.
Given RecordGiven(const std::vector<const CLoader::CTemplate*>& tops)
{
    using Slot = CLoader::HandlerSlot;
    static const std::pair<const char*, Slot> kSlots[] = {
        {"update", Slot::Update}, {"generic_handler", Slot::Generic}, {"on_key_handler", Slot::Key}};
    Given g;
    std::map<const CLoader::CTemplate*, size_t> placeOf;
    std::vector<const CLoader::CTemplate*> unfilled;
    auto place = [&](const CLoader::CTemplate* e) {
        auto [it, fresh] = placeOf.emplace(e, g.places.size());
        if (fresh) {
            g.places.emplace_back();
            unfilled.push_back(e);
        }
        return it->second;
    };
    std::vector<const CLoader::CTemplate*> own(tops.begin(), tops.end());
    while (!own.empty()) {
        const CLoader::CTemplate* e = own.back();
        own.pop_back();
        if (e->Name() == "handler") {
            g.named.insert(e->GetAttribute("widget_id")); // a part of its window, recorded with it
            continue;
        }
        const std::string id = e->GetAttribute("id");
        const size_t at = place(e);
        g.elements.emplace(id, at);
        g.named.insert(id);
        std::string function;
        for (const auto& [attribute, slot] : kSlots)
            if (e->GetAttribute(attribute, function))
                g.places[at].slots[int(slot)] = function;
        for (const CLoader::CTemplate& child : e->GetOwnChildren())
            own.push_back(&child);
    }
    g.named.erase(std::string());
    while (!unfilled.empty()) {
        const CLoader::CTemplate* e = unfilled.back();
        unfilled.pop_back();
        const size_t at = placeOf.at(e);
        for (const CLoader::CTemplate& c : e->GetOwnChildren()) {
            if (c.Name() == "handler") {
                g.places[at].handlers.emplace(c.GetAttribute("action"), c.GetAttribute("widget_id"),
                                              c.GetAttribute("function"));
            } else {
                const size_t child = place(&c);
                g.places[at].children[c.GetAttribute("id")].push_back(child);
            }
        }
        if (const CLoader::CTemplate* inherited = e->GetInherited()) {
            const size_t up = place(inherited);
            g.places[at].inherited = up;
        }
    }
    return g;
}

// Compares two templates, each resolving "inherite" in its own set of top-level templates. Pairs
// already found equal are remembered, so templates inherited by many children cost once. A child
// may inherit its own ancestor: a pair met again while it is still being compared counts as equal
// there (any difference is found where it was opened), and a result that leaned on such an
// assumption about an outer pair is not remembered, as that pair may still turn out different.
class Comparer {
public:
    using Lookup = const CLoader::CTemplate* (*)(const void* context, const std::string& name);
    Comparer(Lookup lookA, const void* a, Lookup lookB, const void* b) : mLookA(lookA), mA(a), mLookB(lookB), mB(b) { }

    bool Equal(const CLoader::CTemplate& x, const CLoader::CTemplate& y, int hops)
    {
        const Pair pair{&x, &y};
        if (mEqual.count(pair))
            return true;
        if (auto open = mOpen.find(pair); open != mOpen.end()) {
            mAssumedFrom = std::min(mAssumedFrom, open->second);
            return true;
        }
        if (x.GetOwnAttributes() != y.GetOwnAttributes() || x.GetOwnChildren().size() != y.GetOwnChildren().size())
            return false;
        const size_t depth = mOpen.size();
        mOpen.emplace(pair, depth);
        const size_t assumedBefore = mAssumedFrom;
        mAssumedFrom = kNone;
        const bool equal = Below(x, y, hops);
        mOpen.erase(pair);
        if (equal && mAssumedFrom >= depth)
            mEqual.insert(pair);
        mAssumedFrom = std::min(assumedBefore, mAssumedFrom);
        return equal;
    }

private:
    using Pair = std::pair<const CLoader::CTemplate*, const CLoader::CTemplate*>;
    static constexpr size_t kNone = ~size_t(0);

    // The children, then the inherited templates.
    bool Below(const CLoader::CTemplate& x, const CLoader::CTemplate& y, int hops)
    {
        for (size_t i = 0; i < x.GetOwnChildren().size(); ++i)
            if (!Equal(x.GetOwnChildren()[i], y.GetOwnChildren()[i], 0))
                return false;
        const CLoader::CTemplate* ix = Inherited(x, mLookA, mA);
        const CLoader::CTemplate* iy = Inherited(y, mLookB, mB);
        if (!ix || !iy)
            return ix == iy;
        return hops < CLoader::kMaxInheritDepth && Equal(*ix, *iy, hops + 1);
    }

    static const CLoader::CTemplate* Inherited(const CLoader::CTemplate& t, Lookup look, const void* context)
    {
        const std::string* name = OwnAttribute(t, "inherite");
        return name ? look(context, *name) : nullptr;
    }

    Lookup mLookA;
    const void* mA;
    Lookup mLookB;
    const void* mB;
    std::set<Pair> mEqual;
    std::map<Pair, size_t> mOpen; // pairs being compared, by depth
    size_t mAssumedFrom = kNone;  // the outermost open pair assumed equal below the current one
};

} // namespace

// ---------------------------------------------------------------- CChildIterator

const CLoader::CTemplate* CLoader::CTemplate::CChildIterator::Get() const
{
    return mTemplate ? &mTemplate->mChildren[mIndex] : nullptr;
}

void CLoader::CTemplate::CChildIterator::Next()
{
    if (!mTemplate)
        return;
    if (++mIndex < mTemplate->mChildren.size())
        return;
    mTemplate = mTemplate->GetInherited();
    mIndex = 0;
    ++mHops;
    SkipEmpty();
}

void CLoader::CTemplate::CChildIterator::SkipEmpty()
{
    while (mTemplate && mTemplate->mChildren.empty()) {
        mTemplate = mTemplate->GetInherited();
        ++mHops;
    }
    // Chains are checked when files load; this only guards against a store changed since.
    if (mHops > kMaxInheritDepth)
        mTemplate = nullptr;
}

// ---------------------------------------------------------------- CTemplate

bool CLoader::CTemplate::GetAttribute(const std::string& name, std::string& value) const
{
    const CTemplate* t = this;
    for (int hops = 0; t && hops <= kMaxInheritDepth; ++hops, t = t->GetInherited()) {
        if (const std::string* v = OwnAttribute(*t, name)) {
            value = *v;
            return true;
        }
    }
    return false;
}

bool CLoader::CTemplate::GetAttribute(const std::string& name, float& value) const
{
    std::string text;
    if (!GetAttribute(name, text))
        return false;
    value = ParseLeadingFloat(text);
    return true;
}

bool CLoader::CTemplate::GetAttribute(const std::string& name, bool& value) const
{
    std::string text;
    if (!GetAttribute(name, text))
        return false;
    value = ParseLeadingInt(text) != 0;
    return true;
}

bool CLoader::CTemplate::GetAttribute(const std::string& name, Kivo::Color& value) const
{
    std::string text;
    if (!GetAttribute(name, text))
        return false;
    ParseColor(text, value);
    return true;
}

bool CLoader::CTemplate::GetAttribute(const std::string& name, CInsets<float>& value) const
{
    std::string text;
    if (!GetAttribute(name, text))
        return false;
    value = ParseInsets(text);
    return true;
}

bool CLoader::CTemplate::GetJustification(const std::string& name, int& justification) const
{
    std::string text;
    if (!GetAttribute(name, text))
        return false;
    ParseJustification(text, justification);
    return true;
}

std::string CLoader::CTemplate::GetAttribute(const std::string& name) const
{
    std::string value;
    GetAttribute(name, value);
    return value;
}

bool CLoader::CTemplate::IsAttribute(const std::string& name) const
{
    std::string value;
    return GetAttribute(name, value);
}

const CLoader::CTemplate* CLoader::CTemplate::GetInherited() const
{
    const std::string* name = OwnAttribute(*this, "inherite");
    return name && mOwner ? mOwner->GetTemplate(*name) : nullptr;
}

CLoader::CTemplate::CChildIterator CLoader::CTemplate::GetFirstChild() const
{
    CChildIterator it;
    it.mTemplate = this;
    it.SkipEmpty();
    return it;
}

void CLoader::CTemplate::RegisterWindow(CBaseWindow* window) const
{
    if (mOwner && mOwner->mWatch && window)
        mOwner->AddWindow(mName, window);
}

bool CLoader::CTemplate::operator==(const CTemplate& other) const
{
    auto look = [](const void* loader, const std::string& name) -> const CTemplate* {
        return loader ? static_cast<const CLoader*>(loader)->GetTemplate(name) : nullptr;
    };
    return Comparer(look, mOwner, look, other.mOwner).Equal(*this, other, 0);
}

// ---------------------------------------------------------------- CReadGuard

bool CLoader::GivesHandler(const std::string& windowId, HandlerSlot slot, const std::string& function,
                           const std::string& action, const std::string& sender)
{
    const auto handler = std::make_tuple(action, sender, function);
    for (const auto& [file, given] : GivenByFile()) {
        auto [from, to] = given.elements.equal_range(windowId);
        for (auto it = from; it != to; ++it) {
            bool gives = false;
            if (slot != HandlerSlot::Action) {
                auto own = given.places[it->second].slots.find(int(slot));
                gives = own != given.places[it->second].slots.end() && own->second == function;
            } else {
                given.AlongChain(it->second,
                                 [&](const Given::Place& p) { gives = gives || p.handlers.count(handler); });
            }
            if (gives)
                return true;
        }
    }
    return false;
}

CLoader::CReadGuard::CReadGuard()
{
    ++gReadDepth;
}
CLoader::CReadGuard::~CReadGuard()
{
    --gReadDepth;
}

// ---------------------------------------------------------------- CLoader

CLoader::CLoader(bool watch) : mWatch(watch) { }

CLoader::~CLoader()
{
    for (auto& [name, windows] : mWindows)
        for (CBaseWindow* w : windows)
            w->mLoaders.erase(std::remove(w->mLoaders.begin(), w->mLoaders.end(), this), w->mLoaders.end());
}

void CLoader::ReadElement(const TiXmlElement* element, CTemplate& t)
{
    t.mName = LowerAscii(element->ValueStr());
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        t.mAttributes[LowerAscii(a->NameTStr())] = a->ValueStr();
    for (const TiXmlElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement()) {
        t.mChildren.emplace_back(t.mOwner, false);
        ReadElement(c, t.mChildren.back());
    }
}

void CLoader::LoadFile(const std::string& fileName)
{
    ReleaseRetired();
    TiXmlDocument doc;
    if (!LoadXmlFile(doc, fileName))
        throw std::runtime_error(std::string("Cannot load file: ") + doc.ErrorDesc());

    // Read everything first: a refused file leaves the store as it was.
    std::vector<TemplatePtr> loaded;
    if (const TiXmlElement* root = doc.RootElement()) {
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            loaded.push_back(std::make_shared<CTemplate>(this, true));
            ReadElement(e, *loaded.back());
        }
    }
    Index merged = mIndex;
    for (const TemplatePtr& t : loaded)
        merged[t->mName] = t;
    CheckInheritance(merged);

    for (TemplatePtr& t : loaded) {
        auto old = mIndex.find(t->mName);
        if (old != mIndex.end()) {
            auto at = std::find(mTemplates.begin(), mTemplates.end(), old->second);
            if (gReadDepth > 0)
                mRetired.push_back(old->second);
            mTemplates.erase(at);
        }
        mIndex[t->mName] = t;
        mFileOf[t->mName] = fileName;
        mTemplates.push_back(std::move(t));
    }
    mFiles.insert(fileName);
    RecordGivenByFile();
    if (mWatch)
        mMonitor.AddFile(fileName);
}

void CLoader::CheckInheritance(const Index& index)
{
    // Each template inherits from at most one, so chain lengths follow one another: a length
    // found once is kept, and a template met again while its own chain is walked is a loop.
    constexpr int kVisiting = -1;
    std::map<const CTemplate*, int> length;
    for (const auto& [name, start] : index) {
        std::vector<const CTemplate*> path;
        const CTemplate* t = start.get();
        int tail = 0;
        while (t) {
            auto known = length.find(t);
            if (known != length.end()) {
                if (known->second == kVisiting)
                    throw std::runtime_error("Cannot load file: the \"inherite\" chain of template \"" + name +
                                             "\" loops");
                tail = known->second;
                break;
            }
            length[t] = kVisiting;
            path.push_back(t);
            const std::string* parent = OwnAttribute(*t, "inherite");
            auto next = parent ? index.find(*parent) : index.end();
            t = next == index.end() ? nullptr : next->second.get();
            if (!t)
                tail = -1; // the last template of the path inherits from nothing
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            length[*it] = ++tail;
            if (tail > kMaxInheritDepth)
                throw std::runtime_error("Cannot load file: the \"inherite\" chain of template \"" + name +
                                         "\" is longer than " + std::to_string(kMaxInheritDepth));
        }
    }
}

void CLoader::RecordGivenByFile() const
{
    // Every file of the store again: a template may inherit from one of a file read later, and a
    // file read again may have taken templates from another.
    std::map<std::string, std::vector<const CTemplate*>> byFile;
    for (const TemplatePtr& t : mTemplates)
        byFile[mFileOf.at(t->mName)].push_back(t.get());
    for (const std::string& file : mFiles) {
        auto tops = byFile.find(file);
        if (tops == byFile.end())
            GivenByFile().erase(file);
        else
            GivenByFile()[file] = RecordGiven(tops->second);
    }
}

namespace {

// Places of the files' records.
using Places = std::vector<std::pair<const Given*, size_t>>;

// Checks the children of w, built from any of the elements at the places (none: a window no
// template gives), and below them the children of those whose elements give children in turn.
std::string RefusePlace(const CWidgetComposition& w, const Places& places, const std::string& window,
                        const std::string& path, const std::vector<const std::set<std::string>*>& named)
{
    std::map<std::string, Places> given;
    std::set<std::string> senders;
    for (const auto& [file, at] : places)
        file->AlongChain(at, [&, file = file](const Given::Place& p) {
            for (const auto& [id, children] : p.children)
                for (size_t child : children)
                    given[id].emplace_back(file, child);
            for (const auto& h : p.handlers)
                senders.insert(std::get<1>(h));
        });
    for (const std::shared_ptr<CBaseWidget>& child : w.GetChildren()) {
        if (!child)
            continue;
        const std::string& id = child->GetId();
        auto here = given.find(id);
        if (here == given.end()) {
            const bool templateId = !id.empty() && !senders.count(id) &&
                std::any_of(named.begin(), named.end(), [&](const std::set<std::string>* n) { return n->count(id); });
            if (templateId)
                return "the window \"" + window + "\" holds a widget \"" + id + "\"" +
                    (path.empty() ? std::string() : " in \"" + path + "\"") + " where its template gives none";
            continue;
        }
        // What a widget whose elements give no children holds is its own or a script's.
        const auto* composition = dynamic_cast<const CWidgetComposition*>(child.get());
        Places& below = here->second;
        std::sort(below.begin(), below.end());
        below.erase(std::unique(below.begin(), below.end()), below.end());
        bool fills = false;
        for (const auto& [file, at] : below)
            file->AlongChain(at, [&](const Given::Place& p) { fills = fills || !p.children.empty(); });
        if (composition && fills) {
            std::string why = RefusePlace(*composition, below, window, path.empty() ? id : path + "/" + id, named);
            if (!why.empty())
                return why;
        }
    }
    return std::string();
}

} // namespace

std::string CLoader::RefuseSavedWindow(const CWidgetComposition& window)
{
    Places places;
    std::vector<const std::set<std::string>*> named;
    for (const auto& [file, given] : GivenByFile()) {
        named.push_back(&given.named);
        auto [from, to] = given.elements.equal_range(window.GetId());
        for (auto it = from; it != to; ++it)
            places.emplace_back(&given, it->second);
    }
    return RefusePlace(window, places, window.GetId(), std::string(), named);
}

const CLoader::CTemplate* CLoader::GetTemplate(const std::string& name) const
{
    auto it = mIndex.find(name);
    return it == mIndex.end() ? nullptr : it->second.get();
}

void CLoader::UpdateFileChanges()
{
    if (!mWatch)
        return;
    if (mUpdating) {
        // A rebuild's script asked again: the current pass picks the changes up when it ends.
        mUpdateAgain = true;
        return;
    }
    struct Pass {
        explicit Pass(bool& flag) : f(flag) { f = true; }
        ~Pass() { f = false; }
        bool& f;
    } pass(mUpdating);
    do {
        mUpdateAgain = false;
        if (!mMonitor.HasChanges())
            return;
        const Index before = mIndex;
        for (const std::string& file : mMonitor.GetChangedFiles())
            LoadFile(file);
        mMonitor.ClearChanges();
        RebuildChangedWindows(before);
    } while (mUpdateAgain);
}

void CLoader::RebuildChangedWindows(const Index& before)
{
    auto lookIndex = [](const void* index, const std::string& name) -> const CTemplate* {
        const Index& i = *static_cast<const Index*>(index);
        auto it = i.find(name);
        return it == i.end() ? nullptr : it->second.get();
    };
    Comparer compare(lookIndex, &before, lookIndex, &mIndex);

    // Decide first, then rebuild: the scripts a rebuild runs may register, destroy or reload.
    std::vector<std::pair<std::string, std::vector<CBaseWindow*>>> work;
    for (const auto& [name, windows] : mWindows) {
        auto now = mIndex.find(name);
        auto then = before.find(name);
        const bool hasNow = now != mIndex.end(), hadThen = then != before.end();
        if (hasNow && (!hadThen || !compare.Equal(*then->second, *now->second, 0)))
            work.emplace_back(name, std::vector<CBaseWindow*>(windows.begin(), windows.end()));
    }
    for (const auto& [name, windows] : work) {
        for (CBaseWindow* w : windows) {
            auto list = mWindows.find(name);
            if (list == mWindows.end() || std::find(list->second.begin(), list->second.end(), w) == list->second.end())
                continue; // destroyed or unregistered by an earlier rebuild
            auto now = mIndex.find(name);
            if (now == mIndex.end())
                continue;
            TemplatePtr keepTemplate = now->second;
            std::shared_ptr<CBaseWidget> keepWindow = w->weak_from_this().lock();
            CReadGuard reading;
            w->LoadFromTemplate(keepTemplate.get());
        }
    }
}

void CLoader::ReleaseRetired()
{
    if (gReadDepth == 0)
        mRetired.clear();
}

void CLoader::AddWindow(const std::string& templateName, CBaseWindow* window)
{
    mWindows[templateName].push_back(window);
    if (std::find(window->mLoaders.begin(), window->mLoaders.end(), this) == window->mLoaders.end())
        window->mLoaders.push_back(this);
}

void CLoader::ForgetWindow(CBaseWindow* window)
{
    for (auto it = mWindows.begin(); it != mWindows.end();) {
        it->second.remove(window);
        it = it->second.empty() ? mWindows.erase(it) : std::next(it);
    }
}

} // namespace gui
} // namespace zr
