/*
 * Performs one GET per call with a fresh libcurl easy handle and header list, each freed by a
 * unique_ptr on every return path. The request's headers, time-out and size cap become curl
 * options, and the protocol list comes from options_. The body streams into a BodySink that
 * refuses to grow past the cap. A curl failure becomes a one-line error; otherwise the status and
 * body are returned.
 */
#include "update/CurlHttpTransport.hpp"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace kelvane {

namespace {

struct BodySink {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

// The subtraction cannot wrap because body only grows when a chunk fits. For example, with
// maxBytes 10, body 8 and a chunk of 3, 3 > 2 sets tooLarge. The returned 0 then turns the
// transfer into a write error.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* sink = static_cast<BodySink*>(userData);
    const std::size_t bytes = size * count;
    if (bytes > sink->maxBytes - sink->body.size()) {
        sink->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    // call_once makes concurrent first calls run the global initialisation exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Trailing CR and LF are dropped and inner ones become spaces, so "bad\r\nhost\n" becomes "bad
// host".
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpResult CurlHttpTransport::get(const HttpRequest& request) {
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return {std::nullopt, "Could not start an HTTP request."};
    CURL* handle = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // The pointer curl_slist_append returns is the list to own from now on. If it returns
        // null, headers still owns the earlier nodes and frees them on return.
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr) return {std::nullopt, "Could not start an HTTP request."};
        // release() before reset() keeps the old head from being freed, since the new list still
        // contains it.
        headers.release();
        headers.reset(extended);
    }

    BodySink sink;
    sink.maxBytes = request.maxBodyBytes;
    // Zeroed so an empty buffer after a failure can be detected, falling back to
    // curl_easy_strerror.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The addresses come from the network; plain HTTP and other schemes are
    // refused, also as redirect targets.
    const char* protocols = options_.allowPlainHTTPForTesting ? "http,https" : "https";

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe off the main thread
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // This limit stops a reply whose announced size is too big. The sink catches bodies that
    // arrive without a size.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!options_.trustedCertificatesFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, options_.trustedCertificatesFile.c_str());

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        // Both ways of hitting the cap are reported with the same message.
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return {std::nullopt, "The reply is larger than " + std::to_string(request.maxBodyBytes) + " bytes."};
        return {std::nullopt, oneLine(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code))};
    }
    long status = 0;
    // With redirects followed, this is the status of the last response.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return {HttpResponse{true, status, std::move(sink.body)}, {}};
}

}  // namespace kelvane
