/*
 * Runs one update check: it fetches the manifest through an HttpTransport, decodes it, and
 * requires an https download address via libcurl's URL parser. It then compares the macOS entry's
 * version with the running one. checkMacOSUpdate runs performCheck on a detached thread and hands
 * the result to the completion, turning exceptions into failed results. To compare versions, the
 * text is decoded from UTF-8, trimmed of Unicode white space and stripped of one leading "v". It
 * is then cut at the first "-" and split on "." into numbers.
 */
#include "update/UpdateChecker.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

#include "protocol/KelvaneConstants.hpp"
#include "update/CurlHttpTransport.hpp"
#include "update/CurlLibrary.hpp"
#include "update/UnicodeClasses.hpp"
#include "update/UpdateManifest.hpp"

namespace kelvane {

namespace {

constexpr std::chrono::milliseconds kRequestTimeout{10000};
// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxManifestBytes = 1048576;

// Decodes UTF-8; a malformed sequence becomes U+FFFD.
std::u32string decodeUTF8(std::string_view text) {
    // The lead-byte ranges exclude 0x80–0xC1 and 0xF5–0xFF. Those bytes keep length 0 and are
    // marked invalid below.
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        if (lead < 0x80) { length = 1; cp = lead; }
        else if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
        else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; }
        else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; }
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (next & 0x3F);
        }
        // This rejects overlong 3- and 4-byte forms, surrogates and values above U+10FFFF. For
        // example, E0 80 80 builds code point 0, which is below 0x800 and so invalid.
        if (valid && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so the next byte is decoded afresh: C3 followed by "("
            // yields U+FFFD and then "(".
            ++i;
        } else {
            out.push_back(cp);
            i += static_cast<std::size_t>(length);
        }
    }
    return out;
}

// User-perceived characters, close enough for version texts: a code point
// with the combining marks that follow it.
using Character = std::u32string;
using Characters = std::vector<Character>;

Characters splitCharacters(const std::u32string& scalars) {
    Characters characters;
    for (const char32_t cp : scalars) {
        // An extending code point at the very start has nothing to attach to, so it becomes a
        // character of its own.
        if (!characters.empty() && unicode::isExtending(cp)) characters.back().push_back(cp);
        else characters.push_back(Character(1, cp));
    }
    return characters;
}

// Only a lone code point matches, so a "." carrying a combining mark is not a separator.
bool is(const Character& c, char32_t cp) { return c.size() == 1 && c[0] == cp; }

// Runs of separators and separators at either end produce no empty pieces: "1..2." gives "1" and
// "2".
std::vector<Characters> splitOmittingEmpty(const Characters& text, char32_t separator) {
    std::vector<Characters> pieces;
    Characters current;
    for (const auto& c : text) {
        if (is(c, separator)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

// The leading run of numeric characters as a base-10 int64; 0 when the run
// is empty, holds anything but ASCII digits, or does not fit.
std::int64_t componentValue(const Characters& piece) {
    std::int64_t value = 0;
    bool overflow = false;
    for (const auto& c : piece) {
        // Stops at the first non-numeric character, so "3rc1" gives 3.
        if (!unicode::isNumeric(c[0])) break;
        // A numeric character that is not a bare ASCII digit zeroes the whole component. For
        // example, "1²" gives 0, as does a digit followed by a combining mark.
        if (c.size() != 1 || c[0] < U'0' || c[0] > U'9') return 0;
        const int digit = static_cast<int>(c[0] - U'0');
        // Once this is set, later digits are still scanned but not added. For example,
        // 9223372036854775808 gives 0.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) overflow = true;
        else value = value * 10 + digit;
    }
    return overflow ? 0 : value;
}

// An absolute https address with a host; anything else is unusable, since
// the system later opens these addresses.
bool isHTTPSURL(const std::string& text) {
    if (text.empty()) return false;
    const CurlLibrary* curl = CurlLibrary::get();
    // Without libcurl no address passes, so every manifest then fails as invalidManifest.
    if (curl == nullptr) return false;
    CURLU* url = curl->url();
    if (url == nullptr) return false;
    bool ok = false;
    if (curl->urlSet(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        // The && chain stops early, so host may still be null when the scheme is rejected.
        ok = curl->urlGet(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             curl->urlGet(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && std::string_view(scheme) == "https" &&
             host[0] != '\0';
        curl->free(scheme);
        curl->free(host);
    }
    curl->urlCleanup(url);
    return ok;
}

}  // namespace

std::vector<std::int64_t> UpdateChecker::parseVersionComponents(std::string_view text) {
    std::u32string scalars = decodeUTF8(text);
    const auto first = std::find_if_not(scalars.begin(), scalars.end(), unicode::isWhitespaceOrNewline);
    // The reverse search stops at first, so text that is all white space gives an empty range.
    const auto last = std::find_if_not(scalars.rbegin(), std::make_reverse_iterator(first),
                                       unicode::isWhitespaceOrNewline).base();
    Characters characters = splitCharacters(std::u32string(first, last));

    // Only one leading "v" or "V" is removed: "vv1" keeps its second "v" and yields component 0.
    if (!characters.empty() && (is(characters.front(), U'v') || is(characters.front(), U'V')))
        characters.erase(characters.begin());

    // Keep what precedes a pre-release suffix; leading "-" are skipped.
    auto beforeSuffix = splitOmittingEmpty(characters, U'-');
    // When nothing but dashes remains, the text is left as it is and later yields a single 0.
    if (!beforeSuffix.empty()) characters = std::move(beforeSuffix.front());

    std::vector<std::int64_t> components;
    // Example: " v1.10.0-rc2\n" gives [1, 10, 0], and "1..2" gives [1, 2].
    for (const auto& piece : splitOmittingEmpty(characters, U'.')) components.push_back(componentValue(piece));
    return components;
}

bool UpdateChecker::isNewerVersion(std::string_view candidate, std::string_view reference) {
    const auto a = parseVersionComponents(candidate);
    const auto b = parseVersionComponents(reference);
    // "1.2" against "1.2.0" runs out equal and returns false. "1.10" against "1.9" returns true,
    // because 10 > 9.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

UpdateCheckResult UpdateChecker::performCheck(const std::string& currentVersion, const std::string& manifestURL,
                                              HttpTransport& transport) {
    using Reason = UpdateCheckResult::Failed::Reason;
    HttpRequest request;
    request.url = manifestURL;
    request.headers = {{"User-Agent", "Kelvane/" + currentVersion}};
    request.timeout = kRequestTimeout;
    request.maxBodyBytes = kMaxManifestBytes;

    HttpResult result = transport.get(request);
    // The transport's own one-line text becomes the message unchanged.
    if (!result.response) return UpdateCheckResult::failed(result.error, Reason::transport);
    const HttpResponse& response = *result.response;
    if (!response.isHTTP) return UpdateCheckResult::failed("HTTP -1", Reason::httpStatus);
    // Only 2xx counts as an answer; the transport has already followed any redirects.
    if (response.statusCode < 200 || response.statusCode > 299)
        return UpdateCheckResult::failed("HTTP " + std::to_string(response.statusCode), Reason::httpStatus);

    UpdateManifest manifest;
    try {
        manifest = UpdateManifest::decode(response.body);
    } catch (const UpdateManifestError& e) {
        return UpdateCheckResult::failed(e.what(), Reason::undecodableManifest);
    }
    // A manifest with only a windows entry fails here too.
    if (!manifest.macos) return UpdateCheckResult::failed("Invalid update manifest", Reason::invalidManifest);
    const PlatformReleaseInfo& entry = *manifest.macos;
    if (!isHTTPSURL(entry.downloadUrl))
        return UpdateCheckResult::failed("Invalid update manifest", Reason::invalidManifest);

    // A page address that is absent or not https falls back to the store address instead of
    // failing the check.
    const std::string pageURL = entry.pageUrl && isHTTPSURL(*entry.pageUrl)
                                    ? *entry.pageUrl
                                    : std::string(KelvaneConstants::storeURLString);

    // An equal or older published version yields upToDate with the caller's version text and the
    // manifest's date.
    if (isNewerVersion(entry.version, currentVersion)) {
        return UpdateCheckResult::updateAvailable({entry.version, entry.releaseDate, entry.downloadUrl, pageURL,
                                                   entry.notesZh.value_or(""), entry.notesEn.value_or("")});
    }
    return UpdateCheckResult::upToDate(currentVersion, entry.releaseDate);
}

void UpdateChecker::checkMacOSUpdate(std::string currentVersion, std::string manifestURL, Completion completion) {
    checkMacOSUpdate(std::move(currentVersion), std::move(manifestURL), std::move(completion),
                     std::make_shared<CurlHttpTransport>());
}

void UpdateChecker::checkMacOSUpdate(std::string currentVersion, std::string manifestURL, Completion completion,
                                     std::shared_ptr<HttpTransport> transport) {
    // libcurl's global set-up (the address check uses it, whatever the
    // transport) is not safe beside other threads, and set up on a thread
    // that may still be ending at exit it leaves that thread's TLS state
    // behind: it is done here, once, on the caller's thread.
    CurlLibrary::get();
    // Held by pointer so the completion is still reachable after run is moved into a thread that
    // fails to start.
    auto shared = std::make_shared<Completion>(std::move(completion));
    // The captured shared_ptr keeps the transport alive for as long as the thread runs.
    auto run = [version = std::move(currentVersion), url = std::move(manifestURL), transport, shared] {
        // This is the result that remains if performCheck throws something that is not a
        // std::exception.
        UpdateCheckResult result = UpdateCheckResult::failed("The update check failed.");
        try {
            result = performCheck(version, url, *transport);
        } catch (const std::exception& e) {
            result = UpdateCheckResult::failed(e.what());
        } catch (...) {
        }
        try {
            (*shared)(std::move(result));
        } catch (...) {
            // A throwing completion must not take the process down.
        }
    };
    try {
        // The thread is detached, so nothing joins it; it ends after the completion returns.
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
        // `run` was moved into the failed thread object; the completion is
        // still ours through `shared`.
        try {
            (*shared)(UpdateCheckResult::failed(e.what()));
        } catch (...) {
        }
    }
}

}  // namespace kelvane
