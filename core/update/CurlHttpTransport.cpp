#include "update/CurlHttpTransport.hpp"

#include <memory>

#include "update/CurlLibrary.hpp"

namespace kelvane {

namespace {

struct BodySink {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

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

std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

struct EasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};
struct ListDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
};

}  // namespace

HttpResult CurlHttpTransport::get(const HttpRequest& request) {
    const CurlLibrary* curl = CurlLibrary::get();
    if (!curl) return {std::nullopt, "Could not load the HTTP library."};
    std::unique_ptr<CURL, EasyDeleter> easy(curl->easyInit(), EasyDeleter{curl});
    if (!easy) return {std::nullopt, "Could not start an HTTP request."};
    CURL* handle = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{curl});
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* extended = curl->slistAppend(headers.get(), line.c_str());
        if (extended == nullptr) return {std::nullopt, "Could not start an HTTP request."};
        headers.release();
        headers.reset(extended);
    }

    BodySink sink;
    sink.maxBytes = request.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The addresses come from the network; plain HTTP and other schemes are
    // refused, also as redirect targets.
    const char* protocols = options_.allowPlainHTTPForTesting ? "http,https" : "https";

    curl->easySetopt(handle, CURLOPT_URL, request.url.c_str());
    curl->easySetopt(handle, CURLOPT_HTTPGET, 1L);
    curl->easySetopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl->easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easySetopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl->easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe off the main thread
    curl->easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl->easySetopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl->easySetopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl->easySetopt(handle, CURLOPT_WRITEDATA, &sink);
    curl->easySetopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!options_.trustedCertificatesFile.empty())
        curl->easySetopt(handle, CURLOPT_CAINFO, options_.trustedCertificatesFile.c_str());

    const CURLcode code = curl->easyPerform(handle);
    if (code != CURLE_OK) {
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return {std::nullopt, "The reply is larger than " + std::to_string(request.maxBodyBytes) + " bytes."};
        return {std::nullopt, oneLine(errorBuffer[0] != '\0' ? errorBuffer : curl->easyStrerror(code))};
    }
    long status = 0;
    curl->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return {HttpResponse{true, status, std::move(sink.body)}, {}};
}

}  // namespace kelvane
