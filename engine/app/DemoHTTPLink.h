#pragma once
// Lets HTTP transfers take part in the application's demo: recording stores each change of a
// transfer's result, playback hands the stored results back to the transfer they belong to.
#include "engine/net/HTTPDemoLink.h"

namespace Kivo {

class KivoAppBase;

class DemoHTTPLink : public HTTPDemoLink {
public:
    explicit DemoHTTPLink(KivoAppBase* app) : mApp(app) { }
    // Transfers made after this is gone record and replay nothing.
    ~DemoHTTPLink() override;

    bool IsPlayingDemo() override;
    bool IsRecordingDemo() override;
    bool ReadTransferRecord(int32_t transferId, int& result, std::string& content) override;
    void WriteTransferRecord(int32_t transferId, int result, const std::string& content) override;

private:
    KivoAppBase* mApp;
};

} // namespace Kivo
