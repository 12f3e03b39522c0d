#pragma once

#include <curl/curl.h>

namespace kelvane {

// The libcurl functions the update check uses, looked up in the library the
// first time a check needs them: most runs never check for updates, and
// libcurl brings dozens of libraries with it into a process's start.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* handle);
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    const char* (*easyStrerror)(CURLcode code);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
    CURLU* (*url)();
    CURLUcode (*urlSet)(CURLU* url, CURLUPart part, const char* content, unsigned int flags);
    CURLUcode (*urlGet)(const CURLU* url, CURLUPart part, char** content, unsigned int flags);
    void (*urlCleanup)(CURLU* url);
    void (*free)(void* pointer);

    // The library, loaded and initialised once; null when it cannot be
    // loaded or lacks a function.
    static const CurlLibrary* get();
};

}  // namespace kelvane
