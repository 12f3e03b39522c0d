/*
 * Opens libcurl from a path fixed at build time, fills every CurlLibrary function pointer by name,
 * then runs the global initialisation. get() keeps the result in a function-local static, so
 * loading happens once even with concurrent callers. A failure stays null for the rest of the
 * process.
 */
#include "update/CurlLibrary.hpp"

#include <dlfcn.h>

namespace kelvane {

namespace {

template <class Function>
bool lookUp(void* handle, const char* name, Function& function) {
    // dlsym returns void*, so the address is cast to the exact pointer type of the field it fills.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const CurlLibrary* load() {
    void* handle = dlopen(KELVANE_CURL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    // Static storage keeps the returned pointer valid after load() returns. The && chain stops at
    // the first missing symbol, and then the global initialisation is never called.
    static CurlLibrary curl{};
    const bool complete =
        lookUp(handle, "curl_global_init", curl.globalInit) && lookUp(handle, "curl_easy_init", curl.easyInit) &&
        lookUp(handle, "curl_easy_cleanup", curl.easyCleanup) && lookUp(handle, "curl_easy_setopt", curl.easySetopt) &&
        lookUp(handle, "curl_easy_perform", curl.easyPerform) && lookUp(handle, "curl_easy_getinfo", curl.easyGetinfo) &&
        lookUp(handle, "curl_easy_strerror", curl.easyStrerror) &&
        lookUp(handle, "curl_slist_append", curl.slistAppend) &&
        lookUp(handle, "curl_slist_free_all", curl.slistFreeAll) && lookUp(handle, "curl_url", curl.url) &&
        lookUp(handle, "curl_url_set", curl.urlSet) && lookUp(handle, "curl_url_get", curl.urlGet) &&
        lookUp(handle, "curl_url_cleanup", curl.urlCleanup) && lookUp(handle, "curl_free", curl.free);
    // An incomplete library stays loaded: unloading one that may have
    // started threads of its own is not safe.
    if (!complete || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    static const CurlLibrary* const library = load();
    return library;
}

}  // namespace kelvane
