#pragma once
// Everything the crash windows and the report upload need, handed from the crashed process to the
// process that shows the windows, and the upload form built from it.
#include "platform/fs/FileSystem.h"

#include <map>
#include <string>

namespace Kivo {

struct CrashReportData {
    std::string title;  // "Exception at ..." with the plain address
    std::string report; // the whole report
    std::string productName;
    std::string productVersion;
    std::string server; // crash-report server: host, optionally ":port"
    bool uploadAllowed = true;
    bool hasApplication = false;
    bool copyToClipboard = false; // the report process puts the report on the clipboard
    std::string demoPath;
    bool attachDemo = false;
    // The demo file as the crashed process left it (FileIdentity); the upload takes only that
    // very file, unchanged.
    std::string demoIdentity;
    std::map<std::string, std::string> fields; // the application's extra form fields

    static constexpr const char* kBoundary = "---------------------------7d3e1f30eec";

    // The hand-over file's bytes, which Load reads back.
    std::string Serialize() const;
    // False (and the data untouched) for a missing, damaged or foreign file.
    bool Load(const std::string& path);

    // A file told apart from one that took its name or was changed since: its inode, size and
    // modification time as one text.
    static std::string FileIdentity(const plat::FileStatus& status);
    // The demo to attach: the file at demoPath read as a per-user file within the demo size
    // cap, when it is still the one the crashed process wrote; empty otherwise.
    std::string ReadAttachedDemo() const;

    // "Send Report" is offered only with a server to send to.
    bool OffersUpload() const { return uploadAllowed && !server.empty(); }
    // The boundary that no value contains: the usual one, lengthened when needed.
    std::string ChooseBoundary(const std::string& userText, const std::string& demoBytes) const;
    std::string BuildUploadBody(const std::string& boundary, const std::string& userText,
                                const std::string& demoBytes) const;
    // The complete request for the crash-report server.
    std::string BuildUploadRequest(const std::string& userText, const std::string& demoBytes) const;
};

} // namespace Kivo
