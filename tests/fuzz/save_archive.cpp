// Save files are outside input: the archive reader must refuse damage with an archive exception.
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace fuzzsave {

// A virtual destructor lets a shared_ptr<Base> in the archive hold a Derived, so the reader must
// pick the class by name.
struct Base {
    virtual ~Base() = default;
    int a = 0;
    float f = 0;
    bool b = false;
    template <class Ar> void serialize(Ar& ar, unsigned) { ar& a& f& b; }
};

struct Derived : Base {
    std::string name;
    // Each child is another Base pointer, so one archive can nest objects to any depth.
    std::vector<std::shared_ptr<Base>> children;
    template <class Ar> void serialize(Ar& ar, unsigned)
    {
        // The Base fields are read first, then the name and the children.
        ar& boost::serialization::base_object<Base>(*this);
        ar& name& children;
    }
};

} // namespace fuzzsave

// Gives Derived an export key, which is how an archive names it behind a Base pointer.
BOOST_CLASS_EXPORT_KEY2(fuzzsave::Derived, "fuzzsave::Derived")
BOOST_CLASS_EXPORT_IMPLEMENT(fuzzsave::Derived)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    try {
        zr::serialization::CSaveIArchive ia(is);
        std::string s;
        std::shared_ptr<fuzzsave::Base> root;
        std::map<int, std::string> m;
        std::vector<int> v;
        // The four reads run in this order, so each one starts wherever the previous one stopped,
        // on damaged bytes too.
        ia >> s >> root >> m >> v;
    } catch (const std::bad_alloc&) {
        __builtin_trap(); // a length the reader should have refused
    } catch (const std::exception&) {
    }
    return 0;
}
