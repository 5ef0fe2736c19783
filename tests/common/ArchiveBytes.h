#pragma once
// Expected bytes of a save archive, written out field by field.
#include <cstdint>
#include <cstring>
#include <string>

namespace qvtest {

struct ArchiveBytes {
    std::string s;
    ArchiveBytes& u8(int v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    ArchiveBytes& i16(int16_t v) { return raw(&v, 2); }
    ArchiveBytes& i32(int32_t v) { return raw(&v, 4); }
    ArchiveBytes& u64(uint64_t v) { return raw(&v, 8); }
    ArchiveBytes& f32(float v) { return raw(&v, 4); }
    ArchiveBytes& str(const std::string& t)
    {
        i32(static_cast<int32_t>(t.size()));
        s += t;
        return *this;
    }
    // Class information: tracking byte, version byte.
    ArchiveBytes& cls(bool tracked, int version = 0) { return u8(tracked ? 1 : 0).u8(version); }
    ArchiveBytes& raw(const void* p, size_t n)
    {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
    // The 35 bytes every archive starts with.
    static ArchiveBytes Header()
    {
        ArchiveBytes b;
        b.str("serialization::archive").u8(3).u8(4).u8(4).u8(4).u8(8).i32(1);
        return b;
    }
};

} // namespace qvtest
