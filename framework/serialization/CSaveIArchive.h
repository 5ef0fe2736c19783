#pragma once
// The reading half of the save-file archive: checks our header and reads the
// library-version-3 frame, reporting version 3 to Boost. Lengths and counts are checked against
// the data left, so a damaged file fails with an archive exception instead of a huge allocation.
#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/type_info_implementation.hpp>

#include <istream>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zr {
namespace serialization {

class CSaveIArchive : public boost::archive::binary_iarchive_impl<CSaveIArchive, char, std::char_traits<char>> {
    using Base = boost::archive::binary_iarchive_impl<CSaveIArchive, char, std::char_traits<char>>;
    friend class boost::archive::detail::interface_iarchive<CSaveIArchive>;
    friend class boost::archive::basic_binary_iarchive<CSaveIArchive>;
    friend class boost::archive::basic_binary_iprimitive<CSaveIArchive, char, std::char_traits<char>>;
    friend class boost::archive::load_access;

public:
    // Reads and checks the header; throws boost::archive::archive_exception ("invalid signature",
    // "unsupported version", "incompatible native format", "stream error").
    explicit CSaveIArchive(std::istream& is);

    // Boost registers the declared class of each pointer here; the archive keeps its own list.
    void register_basic_serializer(const boost::archive::detail::basic_iserializer& bis);

    // Reads a pointer that does not own its object (a parent link, a back link). When the file
    // brings a new object there, the archive's registry of shared objects takes it: a shared
    // pointer read later shares it, and it is freed with the archive when none does.
    template <class T> void LoadReference(T*& p)
    {
        mNextIsReference = true;
        *this >> p;
    }

    // Classes whose objects own no other object through a pointer. A shared pointer may take
    // such an object while it is still being read (from inside an object that the read brought
    // in through a reference): no ownership cycle can pass through it.
    using Eti = boost::serialization::extended_type_info;
    static void AddLeafClass(const Eti* eti);

protected:
    // The library trusts the class ids and object ids of the file; a damaged file could make it
    // index past its tables or hand one object to two owners. So the archive follows the
    // library's numbering of classes and objects and refuses ids that do not fit.
    template <class T> void load_override(T& t)
    {
        Nesting nesting(*this);
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_pointer_v<U>) {
            Frame frame(*this, Frame::kPointer, nullptr);
            frame.reference = std::exchange(mNextIsReference, false);
            using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
            if constexpr (!std::is_polymorphic_v<Pointee>)
                frame.declared = &boost::serialization::type_info_implementation<Pointee>::type::get_const_instance();
            // The library puts the object it creates into t before reading it, and leaves it
            // there, owned by nobody, when the read fails: the archive frees it.
            t = nullptr;
            try {
                Base::load_override(t);
            } catch (...) {
                DestroyHalfRead(frame, const_cast<void*>(static_cast<const void*>(t)));
                t = nullptr;
                throw;
            }
            FinishObject(frame);
            if (frame.reference && t && !frame.referenced)
                AdoptNewObject(frame, t);
        } else if constexpr (std::is_class_v<U> && RegistersClass<U>()) {
            const auto* eti = &boost::serialization::type_info_implementation<U>::type::get_const_instance();
            AddClass(eti);
            Frame frame(*this, Frame::kValue, eti);
            frame.sharedOwner = IsSharedPointer<U>::value;
            Base::load_override(t);
        } else {
            Base::load_override(t);
        }
    }
    void load_override(boost::serialization::collection_size_type& t);
    void load_override(boost::archive::tracking_type& t);
    void load_override(boost::archive::class_id_type& t);
    void load_override(boost::archive::object_id_type& t);
    void load_override(boost::archive::class_name_type& t);

    using Base::load;
    void load(std::string& s);
    void load(bool& b);
    void load(long& v);
    void load(unsigned long& v);

private:
    // Items nested deeper than this (a damaged or hostile file) end the read before the stack does.
    static constexpr int kMaxNesting = 2000;
    struct Nesting {
        explicit Nesting(CSaveIArchive& a);
        ~Nesting() { --a.mNesting; }
        CSaveIArchive& a;
    };

    // Whether the library registers the class of an object of type T read by value.
    template <class T> static constexpr bool RegistersClass()
    {
        constexpr int level = boost::serialization::implementation_level<T>::value;
        constexpr int tracking = boost::serialization::tracking_level<T>::value;
        return level >= boost::serialization::object_class_info ||
            (level == boost::serialization::object_serializable && tracking != boost::serialization::track_never);
    }
    template <class T> struct IsSharedPointer : std::false_type {
    };
    template <class T> struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {
    };

    // One item being read: a pointer (its class id and object id come from the file) or an
    // object read by value.
    struct Frame {
        enum Kind { kPointer, kValue };
        Frame(CSaveIArchive& a, Kind kind, const Eti* eti);
        ~Frame() { a.mFrames.pop_back(); }
        CSaveIArchive& a;
        Kind kind;
        const Eti* eti;
        // The only class a pointer that is not polymorphic may name; null for a polymorphic one.
        const Eti* declared = nullptr;
        bool sharedOwner = false;
        bool reference = false; // a pointer that does not own its object
        int classId = -2;
        int objectId = -1;       // the new object a pointer creates
        bool referenced = false; // the pointer names an object read before
    };
    struct TrackedObject {
        bool heap; // created through a pointer, so a shared pointer may own it
        const Eti* eti;
        bool reading;       // created through a pointer that is still being read
        bool taken = false; // a shared pointer took it while it was being read
    };
    void AddClass(const Eti* eti);
    // Frees the object a pointer created when its read failed (address as the library made it).
    void DestroyHalfRead(const Frame& frame, void* object);
    void FinishObject(const Frame& frame);
    // Gives an object that a reference brought in to the registry of shared objects.
    template <class T> void AdoptNewObject(const Frame& frame, T*& t)
    {
        using Object = std::remove_cv_t<T>;
        try {
            std::shared_ptr<Object> held;
            this->template get_helper<boost::serialization::shared_ptr_helper<std::shared_ptr>>(
                    boost::serialization::shared_ptr_helper_id)
                .reset(held, const_cast<Object*>(t));
        } catch (...) {
            DestroyHalfRead(frame, const_cast<void*>(static_cast<const void*>(t)));
            t = nullptr;
            throw;
        }
    }
    static bool IsLeafClass(const Eti* eti);
    [[noreturn]] static void Refuse(int code);

    uint32_t Load32();
    // Bytes left in the stream, or a huge number when the stream cannot tell.
    uint64_t Left();

    std::streambuf& mBuf;
    std::streamoff mEnd = -1;
    int mNesting = 0;
    std::vector<const Eti*> mClasses; // in the library's class-id order
    std::set<const Eti*> mClassSet;
    std::vector<Frame*> mFrames;
    std::vector<TrackedObject> mObjects; // in the library's object-id order
    bool mExpectNewClass = false;
    bool mNextIsReference = false;
};

} // namespace serialization
} // namespace zr

BOOST_SERIALIZATION_REGISTER_ARCHIVE(zr::serialization::CSaveIArchive)
