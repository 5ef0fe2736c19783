#pragma once
#include <stdexcept>

namespace zr {
namespace gui {

// A data file that cannot be read as what it should be (a table, a spreadsheet); what() is the
// text a player or an author sees ("Unable to load XML document into the parser", ...).
class DataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace gui
} // namespace zr
