// libcurl, loaded when the first network request is made instead of linked: it brings 18 libraries
// with it (TLS, Kerberos, LDAP, SSH, HTTP/2, IDN), which every start of the program would map, and only
// the network requests use it.
#pragma once

#include <curl/curl.h>

#include <string>

namespace cueloom::Curl {

// The functions the transfers call.
struct Library {
  decltype(&::curl_global_init) globalInit = nullptr;
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_easy_strerror) easyStrerror = nullptr;
  decltype(&::curl_slist_append) slistAppend = nullptr;
  decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) urlCleanup = nullptr;
  decltype(&::curl_url_set) urlSet = nullptr;
  decltype(&::curl_url_get) urlGet = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_multi_init) multiInit = nullptr;
  decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
  decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&::curl_multi_perform) multiPerform = nullptr;
  decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&::curl_multi_poll) multiPoll = nullptr;
  decltype(&::curl_multi_strerror) multiStrerror = nullptr;
};

// The soname of libcurl 7 and 8.
inline constexpr const char* soname = "libcurl.so.4";

// The system's library, loaded and initialised (curl_global_init) at the first call and kept; a load
// that fails is tried again at the next call. Throws ConversionError naming the missing file or
// function and the package to install; std::system_error when curl cannot initialise.
const Library& library();

// Loads the library from the given file (a name dlopen looks up, or a path), without initialising it.
Library load(const std::string& file);

}  // namespace cueloom::Curl
