#pragma once
// The reading half of the save-file archive: checks our header and reads the
// library-version-3 frame, reporting version 3 to Boost. Lengths and counts are checked against
// the data left, so a damaged file fails with an archive exception instead of a huge allocation.
#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <istream>
#include <string>

namespace zr {
namespace serialization {

class CSaveIArchive
    : public boost::archive::binary_iarchive_impl<CSaveIArchive, char, std::char_traits<char>> {
    using Base = boost::archive::binary_iarchive_impl<CSaveIArchive, char, std::char_traits<char>>;
    friend class boost::archive::detail::interface_iarchive<CSaveIArchive>;
    friend class boost::archive::basic_binary_iarchive<CSaveIArchive>;
    friend class boost::archive::basic_binary_iprimitive<CSaveIArchive, char, std::char_traits<char>>;
    friend class boost::archive::load_access;

public:
    // Reads and checks the header; throws boost::archive::archive_exception ("invalid signature",
    // "unsupported version", "incompatible native format", "stream error").
    explicit CSaveIArchive(std::istream& is);

protected:
    template <class T>
    void load_override(T& t)
    {
        Base::load_override(t);
    }
    void load_override(boost::serialization::collection_size_type& t);
    void load_override(boost::archive::tracking_type& t);

    using Base::load;
    void load(std::string& s);
    void load(bool& b);
    void load(long& v);
    void load(unsigned long& v);

private:
    uint32_t Load32();
    // Bytes left in the stream, or a huge number when the stream cannot tell.
    uint64_t Left();

    std::streambuf& mBuf;
    std::streamoff mEnd = -1;
};

} // namespace serialization
} // namespace zr

BOOST_SERIALIZATION_REGISTER_ARCHIVE(zr::serialization::CSaveIArchive)
