#pragma once
// The application's registry values as a demo sees them. Every read and write goes to the
// settings store while the game runs live; recording stores each outcome (and a read's value)
// in the demo stream, and playback answers from the stream without touching the store, so a
// played demo meets the values the recorded run met.
#include "engine/app/AppSettings.h"

#include <cstdint>
#include <string>

namespace Kivo {

class DemoSession;
class FrameClock;

class RecordedSettings {
public:
    // registryKey is read at each access (see AppSettings); the demo and the clock outlive this.
    RecordedSettings(const std::string& registryKey, DemoSession& demo, const FrameClock& clock);
    RecordedSettings(const RecordedSettings&) = delete;
    RecordedSettings& operator=(const RecordedSettings&) = delete;

    // Value paths lie below HKEY_CURRENT_USER\SOFTWARE\<registry key>. A write answers whether the
    // value was stored; a read whether it exists with a value that fits the buffer.
    bool WriteValue(const std::string& valuePath, uint32_t type, const void* data, uint32_t size);
    bool WriteText(const std::string& valuePath, const std::string& text);
    bool WriteNumber(const std::string& valuePath, int32_t value);
    bool WriteFlag(const std::string& valuePath, bool value);
    bool ReadValue(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer, uint32_t& size);
    bool ReadText(const std::string& valuePath, std::string& text);
    bool ReadNumber(const std::string& valuePath, int32_t& value);
    bool ReadFlag(const std::string& valuePath, bool& value);
    // Not recorded: playback never meets an erase.
    void Erase(const std::string& valuePath);

    // The store itself, with no demo records.
    AppSettings& Store() { return mStore; }

private:
    AppSettings mStore;
    DemoSession& mDemo;
    const FrameClock& mClock;
};

} // namespace Kivo
