// Both halves of the save-file archive and the Boost templates instantiated for them.
#include "framework/serialization/CSaveIArchive.h"
#include "framework/serialization/CSaveOArchive.h"

#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>

#include <cstring>
#include <limits>

namespace boost {
namespace archive {
template class detail::archive_serializer_map<zr::serialization::CSaveOArchive>;
template class detail::archive_serializer_map<zr::serialization::CSaveIArchive>;
template class basic_binary_oarchive<zr::serialization::CSaveOArchive>;
template class basic_binary_iarchive<zr::serialization::CSaveIArchive>;
template class basic_binary_oprimitive<zr::serialization::CSaveOArchive, char, std::char_traits<char>>;
template class basic_binary_iprimitive<zr::serialization::CSaveIArchive, char, std::char_traits<char>>;
} // namespace archive
} // namespace boost

namespace zr {
namespace serialization {
namespace {

const char kSignature[] = "serialization::archive";
constexpr uint32_t kSignatureLength = sizeof(kSignature) - 1;
constexpr unsigned char kLibraryVersion = 3;
// Sizes of int, long, float and double of the 32-bit build whose files these are.
const unsigned char kSizes[4] = {4, 4, 4, 8};

using boost::archive::archive_exception;

[[noreturn]] void Throw(archive_exception::exception_code code)
{
    boost::serialization::throw_exception(archive_exception(code));
}

} // namespace

CSaveOArchive::CSaveOArchive(std::ostream& os) : Base(os, boost::archive::no_header)
{
    Save32(kSignatureLength);
    save_binary(kSignature, kSignatureLength);
    save_binary(&kLibraryVersion, 1);
    save_binary(kSizes, 4);
    const int32_t probe = 1;
    save_binary(&probe, 4);
}

void CSaveOArchive::save_override(const boost::archive::version_type& t)
{
    const unsigned char v = static_cast<unsigned char>(static_cast<unsigned>(t));
    save_binary(&v, 1);
}

void CSaveOArchive::save_override(const boost::serialization::collection_size_type& t)
{
    const std::size_t n = t;
    if (n > std::numeric_limits<uint32_t>::max())
        Throw(archive_exception::output_stream_error);
    Save32(static_cast<uint32_t>(n));
}

void CSaveOArchive::save(const std::string& s)
{
    if (s.size() > std::numeric_limits<uint32_t>::max())
        Throw(archive_exception::output_stream_error);
    Save32(static_cast<uint32_t>(s.size()));
    save_binary(s.data(), s.size());
}

void CSaveOArchive::save(const long& v)
{
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        Throw(archive_exception::output_stream_error);
    const int32_t x = static_cast<int32_t>(v);
    save_binary(&x, 4);
}

void CSaveOArchive::save(const unsigned long& v)
{
    if (v > std::numeric_limits<uint32_t>::max())
        Throw(archive_exception::output_stream_error);
    Save32(static_cast<uint32_t>(v));
}

CSaveIArchive::CSaveIArchive(std::istream& is) : Base(is, boost::archive::no_header), mBuf(*is.rdbuf())
{
    const std::streamoff here = mBuf.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here >= 0) {
        mEnd = mBuf.pubseekoff(0, std::ios_base::end, std::ios_base::in);
        mBuf.pubseekoff(here, std::ios_base::beg, std::ios_base::in);
    }
    char signature[kSignatureLength];
    if (Load32() != kSignatureLength)
        Throw(archive_exception::invalid_signature);
    load_binary(signature, kSignatureLength);
    if (std::memcmp(signature, kSignature, kSignatureLength) != 0)
        Throw(archive_exception::invalid_signature);
    unsigned char version, sizes[4];
    load_binary(&version, 1);
    if (version > kLibraryVersion)
        Throw(archive_exception::unsupported_version);
    load_binary(sizes, 4);
    int32_t probe;
    load_binary(&probe, 4);
    if (std::memcmp(sizes, kSizes, 4) != 0 || probe != 1)
        Throw(archive_exception::incompatible_native_format);
    set_library_version(boost::serialization::library_version_type(version));
}

CSaveIArchive::Nesting::Nesting(CSaveIArchive& a) : a(a)
{
    if (++a.mNesting > kMaxNesting) {
        --a.mNesting;
        boost::serialization::throw_exception(
            archive_exception(archive_exception::input_stream_error, "items nested too deeply"));
    }
}

CSaveIArchive::Frame::Frame(CSaveIArchive& a, Kind kind, const Eti* eti) : a(a), kind(kind), eti(eti)
{
    a.mFrames.push_back(this);
}

void CSaveIArchive::Refuse(int code)
{
    Throw(static_cast<archive_exception::exception_code>(code));
}

void CSaveIArchive::AddClass(const Eti* eti)
{
    if (mClassSet.insert(eti).second)
        mClasses.push_back(eti);
}

void CSaveIArchive::register_basic_serializer(const boost::archive::detail::basic_iserializer& bis)
{
    AddClass(&bis.get_eti());
    Base::register_basic_serializer(bis);
}

void CSaveIArchive::load_override(boost::archive::class_id_type& t)
{
    Base::load_override(t);
    const int id = t;
    if (id == -1)
        return;
    const int known = static_cast<int>(mClasses.size());
    Frame* frame = mFrames.empty() ? nullptr : mFrames.back();
    // A class id appears only where a pointer is read: a known class, or the next one, which
    // only a polymorphic pointer may bring in (by its export key). A pointer that is not
    // polymorphic names its own class: another one would be built and read before the library
    // finds that it does not fit.
    if (!frame || frame->kind != Frame::kPointer || id < 0 || id > known ||
        (frame->declared && (id == known || mClasses[id] != frame->declared)))
        Refuse(archive_exception::unregistered_class);
    frame->classId = id;
    mExpectNewClass = id == known;
}

void CSaveIArchive::load_override(boost::archive::class_name_type& t)
{
    Base::load_override(t);
    if (!mExpectNewClass)
        return;
    mExpectNewClass = false;
    const Eti* eti = Eti::find(t);
    if (!eti || mClassSet.count(eti) || !boost::archive::detail::archive_serializer_map<CSaveIArchive>::find(*eti))
        Refuse(archive_exception::unregistered_class);
    AddClass(eti);
}

void CSaveIArchive::load_override(boost::archive::object_id_type& t)
{
    Base::load_override(t);
    const unsigned id = t;
    Frame* frame = mFrames.empty() ? nullptr : mFrames.back();
    if (!frame)
        Refuse(archive_exception::pointer_conflict);
    const bool pointer = frame->kind == Frame::kPointer;
    const Eti* eti = pointer ? (frame->classId >= 0 ? mClasses[frame->classId] : nullptr) : frame->eti;
    if (id >= mObjects.size()) {
        // The library numbers new objects by position, whatever number the file gives.
        if (pointer)
            frame->objectId = static_cast<int>(mObjects.size());
        mObjects.push_back({pointer, eti, pointer});
        return;
    }
    if (!pointer)
        return; // the library skips an object read by value that it has already
    frame->referenced = true;
    // A pointer to an object read before must name its class, and a shared pointer only takes
    // an object that was created through a pointer and is complete: one still being read would
    // own itself through its own members, a cycle never freed.
    const bool shared = mFrames.size() >= 2 && mFrames[mFrames.size() - 2]->sharedOwner;
    TrackedObject& o = mObjects[id];
    if (o.eti != eti || (shared && !o.heap))
        Refuse(archive_exception::pointer_conflict);
    if (shared && o.reading) {
        if (!IsLeafClass(o.eti))
            Refuse(archive_exception::pointer_conflict);
        o.taken = true; // the shared pointer owns it now, also when its read fails
    }
}

namespace {

std::set<const boost::serialization::extended_type_info*>& LeafClasses()
{
    static std::set<const boost::serialization::extended_type_info*> classes;
    return classes;
}

} // namespace

void CSaveIArchive::AddLeafClass(const Eti* eti)
{
    LeafClasses().insert(eti);
}

bool CSaveIArchive::IsLeafClass(const Eti* eti)
{
    return eti && LeafClasses().count(eti) != 0;
}

void CSaveIArchive::DestroyHalfRead(const Frame& frame, void* object)
{
    if (!object || frame.referenced || frame.classId < 0 || frame.classId >= static_cast<int>(mClasses.size()))
        return;
    if (frame.objectId >= 0 && mObjects[frame.objectId].taken)
        return; // a shared pointer holds it and frees it
    const auto* serializer =
        boost::archive::detail::archive_serializer_map<CSaveIArchive>::find(*mClasses[frame.classId]);
    if (serializer)
        static_cast<const boost::archive::detail::basic_pointer_iserializer*>(serializer)
            ->get_basic_serializer()
            .destroy(object);
}

void CSaveIArchive::FinishObject(const Frame& frame)
{
    if (frame.objectId >= 0)
        mObjects[frame.objectId].reading = false;
}

uint32_t CSaveIArchive::Load32()
{
    uint32_t v;
    load_binary(&v, 4);
    return v;
}

uint64_t CSaveIArchive::Left()
{
    if (mEnd < 0)
        return std::numeric_limits<uint64_t>::max();
    const std::streamoff here = mBuf.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    return here < 0 || here > mEnd ? 0 : static_cast<uint64_t>(mEnd - here);
}

void CSaveIArchive::load_override(boost::serialization::collection_size_type& t)
{
    const uint32_t n = Load32();
    // Every element takes at least one byte.
    if (n > Left())
        Throw(archive_exception::input_stream_error);
    t = boost::serialization::collection_size_type(n);
}

void CSaveIArchive::load_override(boost::archive::tracking_type& t)
{
    bool b;
    load(b);
    t = boost::archive::tracking_type(b);
}

void CSaveIArchive::load(std::string& s)
{
    const uint32_t n = Load32();
    if (n > Left())
        Throw(archive_exception::input_stream_error);
    s.resize(n);
    if (n)
        load_binary(&s[0], n);
}

void CSaveIArchive::load(bool& b)
{
    unsigned char v;
    load_binary(&v, 1);
    if (v > 1)
        Throw(archive_exception::input_stream_error);
    b = v != 0;
}

void CSaveIArchive::load(long& v)
{
    int32_t x;
    load_binary(&x, 4);
    v = x;
}

void CSaveIArchive::load(unsigned long& v)
{
    v = Load32();
}

} // namespace serialization
} // namespace zr
