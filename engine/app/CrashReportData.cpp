/*
 * Writes a crash report as a magic line followed by records of key, decimal length and value, each
 * ending in a newline, and reads such a file back; it also builds the HTTP multipart upload of the
 * report. BuildUploadRequest picks a boundary found in none of the sent texts, builds the body
 * with it, and puts the headers in front. An attached demo is read only when its file identity
 * still matches the one recorded in the report.
 */
#include "engine/app/CrashReportData.h"

#include "engine/app/DemoFile.h"
#include "platform/fs/FileSystem.h"

#include <cstdio>

namespace Kivo {
namespace {

constexpr char kMagic[] = "QVCRASH 1\n";
// The size limit passed to ReadPrivateFile: 64 MiB, that is 67,108,864 bytes.
constexpr size_t kMaxFile = 64u << 20;

// The length line lets a value hold newlines: Put(out, "upload", "1") appends upload\n1\n1\n.
void Put(std::string& out, const std::string& key, const std::string& value)
{
    out += key;
    out += '\n';
    out += std::to_string(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

} // namespace

std::string CrashReportData::Serialize() const
{
    std::string out = kMagic;
    Put(out, "title", title);
    Put(out, "report", report);
    Put(out, "product", productName);
    Put(out, "version", productVersion);
    Put(out, "server", server);
    Put(out, "upload", uploadAllowed ? "1" : "0");
    Put(out, "application", hasApplication ? "1" : "0");
    Put(out, "clipboard", copyToClipboard ? "1" : "0");
    Put(out, "demo", demoPath);
    Put(out, "attach", attachDemo ? "1" : "0");
    Put(out, "demo-identity", demoIdentity);
    // Each extra field is stored under its name with a "field:" prefix, which Load strips.
    for (const auto& f : fields)
        Put(out, "field:" + f.first, f.second);
    return out;
}

bool CrashReportData::Load(const std::string& path)
{
    std::string in;
    if (!plat::ReadPrivateFile(path, in, kMaxFile) || in.compare(0, sizeof kMagic - 1, kMagic) != 0)
        return false;
    // Records go into a fresh object that is moved into *this only when the whole file has parsed,
    // so any failure leaves the current values unchanged.
    CrashReportData d;
    size_t pos = sizeof kMagic - 1;
    while (pos < in.size()) {
        size_t keyEnd = in.find('\n', pos);
        if (keyEnd == std::string::npos)
            return false;
        std::string key = in.substr(pos, keyEnd - pos);
        size_t lenEnd = in.find('\n', keyEnd + 1);
        // The length line must hold one to eleven characters, and each must be a digit.
        if (lenEnd == std::string::npos || lenEnd == keyEnd + 1 || lenEnd - keyEnd > 12)
            return false;
        size_t len = 0;
        for (size_t i = keyEnd + 1; i < lenEnd; ++i) {
            if (in[i] < '0' || in[i] > '9')
                return false;
            len = len * 10 + static_cast<size_t>(in[i] - '0');
        }
        size_t start = lenEnd + 1;
        // The value must fit in the file and be followed by its newline; comparing with in.size()
        // - start first keeps start + len from overflowing.
        if (len > in.size() - start || start + len >= in.size() || in[start + len] != '\n')
            return false;
        std::string value = in.substr(start, len);
        pos = start + len + 1;
        // A later duplicate key overwrites an earlier one, unknown keys are skipped, and flags are
        // true only for the exact value "1".
        if (key == "title")
            d.title = value;
        else if (key == "report")
            d.report = value;
        else if (key == "product")
            d.productName = value;
        else if (key == "version")
            d.productVersion = value;
        else if (key == "server")
            d.server = value;
        else if (key == "upload")
            d.uploadAllowed = value == "1";
        else if (key == "application")
            d.hasApplication = value == "1";
        else if (key == "clipboard")
            d.copyToClipboard = value == "1";
        else if (key == "demo")
            d.demoPath = value;
        else if (key == "demo-identity")
            d.demoIdentity = value;
        else if (key == "attach")
            d.attachDemo = value == "1";
        else if (key.compare(0, 6, "field:") == 0)
            d.fields[key.substr(6)] = value;
    }
    *this = std::move(d);
    return true;
}

std::string CrashReportData::FileIdentity(const plat::FileStatus& status)
{
    // Forms id:size:seconds.nanoseconds from the status, so a demo replaced or rewritten after the
    // identity was taken no longer matches.
    return std::to_string(status.fileId) + ":" + std::to_string(status.size) + ":" +
        std::to_string(status.modifiedSeconds) + "." + std::to_string(status.modifiedNanoseconds);
}

std::string CrashReportData::ReadAttachedDemo() const
{
    std::string bytes;
    plat::FileStatus status;
    // The result is empty unless attaching is on, an identity was recorded, the file read now has
    // that identity, and the bytes read number exactly status.size.
    if (!attachDemo || demoIdentity.empty() ||
        !plat::ReadPrivateFile(demoPath, bytes, DemoFile::kMaxFileSize, nullptr, &status) ||
        FileIdentity(status) != demoIdentity || bytes.size() != status.size)
        return std::string();
    return bytes;
}

std::string CrashReportData::ChooseBoundary(const std::string& userText, const std::string& demoBytes) const
{
    // The boundary must occur in none of the texts the body carries, or a receiver would split the
    // parts at the wrong place. After kBoundary itself, the candidates are kBoundary followed by
    // q0v, q1v and so on.
    std::string boundary = kBoundary;
    auto contained = [&](const std::string& b) {
        if (userText.find(b) != std::string::npos || demoBytes.find(b) != std::string::npos)
            return true;
        for (const std::string* v : {&title, &report, &productName, &productVersion})
            if (v->find(b) != std::string::npos)
                return true;
        for (const auto& f : fields)
            if (f.first.find(b) != std::string::npos || f.second.find(b) != std::string::npos)
                return true;
        return false;
    };
    // Each longer candidate is a new string; a finite set of values contains only finitely many.
    for (unsigned n = 0; contained(boundary); ++n)
        boundary = std::string(kBoundary) + "q" + std::to_string(n) + "v";
    return boundary;
}

std::string CrashReportData::BuildUploadBody(const std::string& boundary, const std::string& userText,
                                             const std::string& demoBytes) const
{
    std::string body;
    auto part = [&](const std::string& name, const std::string& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n";
        body += "\r\n" + value + "\r\n";
    };
    for (const auto& f : fields)
        part(f.first, f.second);
    part("prod", productName);
    part("version", productVersion);
    part("usertext", userText);
    part("errortitle", title);
    part("errortext", report);
    // The demo part is added whenever attachDemo is set, with empty content when demoBytes is
    // empty.
    if (attachDemo) {
        body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"tembra.dmo\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n";
        body += demoBytes;
        body += "\r\n";
    }
    // The closing delimiter is the boundary with a trailing "--".
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string CrashReportData::BuildUploadRequest(const std::string& userText, const std::string& demoBytes) const
{
    std::string boundary = ChooseBoundary(userText, demoBytes);
    std::string body = BuildUploadBody(boundary, userText, demoBytes);
    std::string request =
        "POST /grandel_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        "\r\nUser-Agent: Mozilla/4.0 (compatible; tembra)\r\n";
    request += "Host: " + server + "\r\n";
    // Content-Length counts only the body, which follows the blank line after the headers.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    return request;
}

} // namespace Kivo
