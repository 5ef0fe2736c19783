#pragma once
// File helpers every test program shares.
#include <string>

namespace qvtest {

// A program built beside the test programs: a helper of tests/programs by name, or
// "../quorvanta" for the game itself.
std::string HelperProgram(const std::string& name);
// Anything at the path, a dangling link included.
bool Exists(const std::string& path);
// The file's bytes as they are on disk; empty when it cannot be read.
std::string ReadFile(const std::string& path);

} // namespace qvtest
