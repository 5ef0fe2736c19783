#pragma once
// Widget templates: CLoader reads XML template files into a store of named top-level templates;
// CTemplate is one element (a template or one of its child elements) with its attributes and
// children; CChildIterator walks a template's children, its own first and then those of the
// templates it inherits from ("inherite"). Widgets read their settings from templates in their
// LoadFromTemplate, the creator registry turns child elements into widgets, and a watching
// loader reloads changed files and rebuilds the Lua windows made from changed templates.
//
// A file whose "inherite" chains loop or run deeper than kMaxInheritDepth is refused, so every
// lookup along a chain ends. Templates replaced while a widget is being built from a template
// stay alive until that build is over (see CReadGuard).
#include "framework/gui/CFileChangesMonitor.h"
#include "framework/gui/CInsets.h"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TiXmlElement;

namespace Kivo {
class Color;
}

namespace zr {
namespace gui {

class CBaseWindow;
class CWidgetComposition;

class CLoader {
public:
    // Longest "inherite" chain accepted, counted in templates after the first.
    static constexpr int kMaxInheritDepth = 64;

    class CTemplate {
    public:
        class CChildIterator {
        public:
            CChildIterator() = default;
            // The current child, or null at the end.
            const CTemplate* Get() const;
            void Next();

        private:
            friend class CTemplate;
            // Moves on to the first template from mTemplate along the chain that has children.
            void SkipEmpty();

            const CTemplate* mTemplate = nullptr;
            size_t mIndex = 0;
            int mHops = 0;
        };

        CTemplate(CLoader* owner, bool topLevel) : mTopLevel(topLevel), mOwner(owner) { }

        // The element name, lower case.
        const std::string& Name() const { return mName; }
        bool IsTopLevel() const { return mTopLevel; }
        CLoader* GetOwner() const { return mOwner; }
        const std::map<std::string, std::string>& GetOwnAttributes() const { return mAttributes; }
        const std::vector<CTemplate>& GetOwnChildren() const { return mChildren; }

        // Typed attribute readers: true when the attribute exists along the inheritance chain
        // (whether or not its text parses), false with the output untouched otherwise. Names
        // are compared exactly, so callers pass lower case.
        bool GetAttribute(const std::string& name, std::string& value) const;
        bool GetAttribute(const std::string& name, float& value) const;
        // The C integer conversion, non-zero meaning true: "1" is true, "true" is false.
        bool GetAttribute(const std::string& name, bool& value) const;
        bool GetAttribute(const std::string& name, Kivo::Color& value) const;
        bool GetAttribute(const std::string& name, CInsets<float>& value) const;
        // The justification words "left", "center", "right" (-1, 0, 1); other text leaves
        // the value unchanged. Not an integer reader: numbers are read as float or string.
        bool GetJustification(const std::string& name, int& justification) const;

        // Script forms: the value or the empty text; whether the attribute exists.
        std::string GetAttribute(const std::string& name) const;
        bool IsAttribute(const std::string& name) const;

        // The template named by the own "inherite" attribute, or null.
        const CTemplate* GetInherited() const;
        // On the first child of the first template along the chain that has children.
        CChildIterator GetFirstChild() const;
        // Lets a reload of this template's file rebuild the window (watching loaders only).
        void RegisterWindow(CBaseWindow* window) const;

        // Same attributes, equal children element by element and equal inherited templates;
        // element names are not compared.
        bool operator==(const CTemplate& other) const;
        bool operator!=(const CTemplate& other) const { return !(*this == other); }

    private:
        friend class CLoader;

        std::string mName;
        std::map<std::string, std::string> mAttributes;
        std::vector<CTemplate> mChildren;
        bool mTopLevel = false;
        CLoader* mOwner = nullptr;
    };

    // Held while a widget reads templates (and runs the scripts its construction calls): a
    // template replaced by a file load in the meantime is freed only afterwards.
    class CReadGuard {
    public:
        CReadGuard();
        ~CReadGuard();
        CReadGuard(const CReadGuard&) = delete;
        CReadGuard& operator=(const CReadGuard&) = delete;
    };

    explicit CLoader(bool watch = false);
    ~CLoader();
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;

    // Reads the file (through the path mapping); its top-level templates replace those of the
    // same names. Raises std::runtime_error "Cannot load file: " + the reader's description
    // ("Failed to open file", "Error parsing Element.", ...) or the template whose "inherite"
    // chain loops or runs too deep; the store is unchanged then.
    void LoadFile(const std::string& fileName);
    // The first top-level template of that exact name, or null.
    const CTemplate* GetTemplate(const std::string& name) const;
    // Reloads changed files and rebuilds the windows registered with templates that changed.
    // Called again from a rebuild, it runs once the current pass is over.
    void UpdateFileChanges();

    bool IsWatching() const { return mWatch; }

    // The handler slots of a Lua window: the template's "update", "generic_handler" and
    // "on_key_handler", and the "function" of a <handler> child for one action and sender id.
    enum class HandlerSlot { Update, Generic, Key, Action };
    // Whether a template of some file read so far (by any loader; a file read again gives what
    // its last read gave) gives a Lua window built from it that function in that slot (for
    // Action: for that action and sender id), the window having the id the template gives it
    // (none: the empty id). Inherited attributes and handlers count. A saved window is tied to
    // its template by its id alone, so names another template or another slot gives are not
    // given here.
    static bool GivesHandler(const std::string& windowId, HandlerSlot slot, const std::string& function,
                             const std::string& action = std::string(), const std::string& sender = std::string());

    // Why a window read back from a save is no window the templates of the files read so far
    // (as GivesHandler counts them) could have built, or the empty text when it could be. Its
    // template is found by its id, as its handlers are (every element giving that id, at any
    // depth). Each child of the window, and each child of a widget whose template element gives
    // children, must have an id that a child element (or a <handler>'s "widget_id") of that
    // element gives there, the empty id, or an id no template gives or names anywhere: widgets
    // that scripts and widgets make at run time (a board's effects, a table's rows) have such
    // ids. So a save cannot give one screen another's id and dress its buttons as that screen's,
    // to have that screen's handlers run.
    static std::string RefuseSavedWindow(const CWidgetComposition& window);

private:
    friend class CBaseWindow; // forgets itself in the loaders it registered with
    using TemplatePtr = std::shared_ptr<CTemplate>;
    // Top-level templates by name (names are unique in the store).
    using Index = std::map<std::string, TemplatePtr>;

    // Reads one element's attributes and children into t (recursively).
    static void ReadElement(const TiXmlElement* element, CTemplate& t);
    // Throws when some template's "inherite" chain in the index loops or runs too deep.
    static void CheckInheritance(const Index& index);
    void RebuildChangedWindows(const Index& before);
    void ReleaseRetired();

    void AddWindow(const std::string& templateName, CBaseWindow* window);
    void ForgetWindow(CBaseWindow* window);

    // Records what the templates of each file of the store give (GivesHandler, RefuseSavedWindow).
    void RecordGivenByFile() const;

    // The store in load order, and the same templates by name.
    std::list<TemplatePtr> mTemplates;
    Index mIndex;
    // The files read, and the file each template of the store came from, by name.
    std::set<std::string> mFiles;
    std::map<std::string, std::string> mFileOf;
    CFileChangesMonitor mMonitor;
    std::map<std::string, std::list<CBaseWindow*>> mWindows;
    bool mWatch = false;
    // Replaced templates kept until no template read is running.
    std::vector<TemplatePtr> mRetired;
    bool mUpdating = false;
    bool mUpdateAgain = false;
};

} // namespace gui
} // namespace zr
