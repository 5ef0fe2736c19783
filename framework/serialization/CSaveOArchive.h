#pragma once
// The writing half of the save-file archive: Boost.Serialization's binary archive writing the
// library-version-3 frame of the 32-bit build byte for byte (our own header, 32-bit string and
// collection lengths and longs, 1-byte versions, no item versions).
#include <boost/archive/binary_oarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

#include <ostream>
#include <string>

namespace zr {
namespace serialization {

class CSaveOArchive : public boost::archive::binary_oarchive_impl<CSaveOArchive, char, std::char_traits<char>> {
    using Base = boost::archive::binary_oarchive_impl<CSaveOArchive, char, std::char_traits<char>>;
    friend class boost::archive::detail::interface_oarchive<CSaveOArchive>;
    friend class boost::archive::basic_binary_oarchive<CSaveOArchive>;
    friend class boost::archive::basic_binary_oprimitive<CSaveOArchive, char, std::char_traits<char>>;
    friend class boost::archive::save_access;

public:
    // Writes the header.
    explicit CSaveOArchive(std::ostream& os);

protected:
    template <class T> void save_override(const T& t) { Base::save_override(t); }
    void save_override(const boost::archive::version_type& t);
    void save_override(const boost::serialization::item_version_type&) { }
    void save_override(const boost::serialization::collection_size_type& t);

    using Base::save;
    void save(const std::string& s);
    void save(const long& v);
    void save(const unsigned long& v);

private:
    void Save32(uint32_t v) { save_binary(&v, 4); }
};

} // namespace serialization
} // namespace zr

BOOST_SERIALIZATION_REGISTER_ARCHIVE(zr::serialization::CSaveOArchive)
