#pragma once
// The game's tuning values (speeds, times, colours, image names) from "properties/constants.xml",
// kept as text by group and name for the whole run. A class registers a callback for its group,
// which runs after every load and copies the values into the class's tuning fields; other code
// and the scripts look values up when they need them.
#include "engine/graphics/Color.h"

#include <map>
#include <string>

namespace kx {

class CConstants {
public:
    using Group = std::map<std::string, std::string>;
    using GroupCallback = void (*)(Group& values);

    // Created on first use (the first use is a callback registration during static
    // initialisation), destroyed at exit; a use after that raises std::logic_error
    // "Dead Reference Detected".
    static CConstants& Instance();

    // Tests build their own stores; the game uses the one instance.
    CConstants() = default;
    CConstants(const CConstants&) = delete;
    CConstants& operator=(const CConstants&) = delete;

    // A second callback for a group that has one is ignored.
    void RegisterGroupCallback(const std::string& group, GroupCallback callback);

    // Adds the file's rows over the values held (nothing is cleared), then runs every callback
    // in ascending order of group name. A file that cannot be read or has no "data" element
    // changes nothing and runs no callback.
    void Load(const std::string& path);

    // The group's values; a group not present is created empty.
    Group& GetGroup(const std::string& group) { return mValues[group]; }

    // Lookups of the script functions; each creates the entry it looks up when missing.
    std::string GetString(const std::string& group, const std::string& name);
    // The value read by the C library's text-to-double conversion; 0 for a missing value.
    float GetNumber(const std::string& group, const std::string& name);
    // Four integers alpha, red, green, blue; numbers that are missing keep a new colour's.
    Kivo::Color GetColor(const std::string& group, const std::string& name);

    static CConstants* CreateInstance();

private:
    std::map<std::string, Group> mValues;
    std::map<std::string, GroupCallback> mCallbacks;
};

// Registration through the one instance, for the static initialisers of the game classes.
void RegisterConstantsCallback(const std::string& group, CConstants::GroupCallback callback);

// Reads four integers from the text into alpha, red, green and blue, in that order; a value that
// fails to read (and every one after it) leaves its channel unchanged.
void ReadConstantColor(const std::string& text, Kivo::Color& color);

} // namespace kx
