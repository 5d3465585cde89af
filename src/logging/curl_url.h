#pragma once

// A parsed URL of libcurl's URL API, freed with its owner.

#include <curl/curl.h>

#include <string>

namespace korvandi {

class TCurlURL {
public:
    TCurlURL() : fHandle(curl_url()) {}
    ~TCurlURL() { curl_url_cleanup(fHandle); }
    TCurlURL(const TCurlURL&) = delete;
    TCurlURL& operator=(const TCurlURL&) = delete;
    CURLU* Get() const { return fHandle; }
    // The part, empty when the URL has none.
    std::string Part(CURLUPart iPart, unsigned iFlags = 0) const {
        char* text = nullptr;
        if (curl_url_get(fHandle, iPart, &text, iFlags) != CURLUE_OK || !text) return {};
        std::string result(text);
        curl_free(text);
        return result;
    }

private:
    CURLU* fHandle;
};

} // namespace korvandi
