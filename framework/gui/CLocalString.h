#pragma once
// A text that may refer to numbered strings; the string table re-expands every live one when
// the strings file changes.
#include <string>

namespace zr {
namespace gui {

class CLocalString {
public:
    CLocalString();
    explicit CLocalString(const std::string& source);
    CLocalString(const CLocalString& other);
    CLocalString& operator=(const CLocalString& other);
    ~CLocalString();

    void SetText(const std::string& source);
    const std::string& GetSource() const { return mSource; }
    const std::string& GetText() const { return mText; }
    bool IsChanged() const { return mChanged; }
    void SetChanged(bool changed) { mChanged = changed; }
    // Expands the source again (after the strings were reloaded or the source read back).
    void Refresh();
    void Reexpand();

    // Saved as the source; loading expands it through the current string table.
    template <class Archive> void save(Archive& ar, unsigned) const;
    template <class Archive> void load(Archive& ar, unsigned);
    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    std::string mSource;
    std::string mText;
    bool mChanged = false;
};

} // namespace gui
} // namespace zr
