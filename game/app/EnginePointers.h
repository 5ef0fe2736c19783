#pragma once
// The engine application holds its parts (widget manager, resource manager, music interface)
// through plain or owning pointers; RawPointer gives the plain pointer either way (null for none).
namespace kx {

template <class P> auto RawPointer(const P& p) -> decltype(&*p)
{
    return p ? &*p : nullptr;
}

} // namespace kx
