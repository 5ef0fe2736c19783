#pragma once
// Thrown by the resource manager's Require lookups, with its error text.
#include <exception>
#include <string>

namespace Kivo {

class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string what) : mWhat(std::move(what)) { }
    const char* what() const noexcept override { return mWhat.c_str(); }

    std::string mWhat;
};

} // namespace Kivo
