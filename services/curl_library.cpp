/*
 * Fills a table of libcurl function pointers by symbol name. library() goes through
 * loadSystemLibrary, which also initialises curl, while load() alone only resolves the functions.
 */
#include "services/curl_library.h"

#include <system_error>

#include "services/shared_library.h"
#include "services/transfer.h"

namespace cueloom::Curl {

namespace {

Library loadSystemLibrary() {
  Library loaded = load(soname);
  // curl must be initialised before its other functions are used, so the table is handed on only
  // after this succeeds.
  if (const CURLcode result = loaded.globalInit(CURL_GLOBAL_DEFAULT); result != CURLE_OK)
    throw std::system_error(makeTransferError(result));
  return loaded;
}

}  // namespace

Library load(const std::string& file) {
  const OpenedLibrary curl({file, file, "连接网络服务"});
  Library library;
  curl.find("curl_global_init", library.globalInit);
  curl.find("curl_easy_init", library.easyInit);
  // A variadic function: callers must pass exactly the type curl reads, such as long for a numeric
  // option, as nothing converts an int.
  curl.find("curl_easy_setopt", library.easySetopt);
  curl.find("curl_easy_getinfo", library.easyGetinfo);
  curl.find("curl_easy_cleanup", library.easyCleanup);
  curl.find("curl_easy_strerror", library.easyStrerror);
  curl.find("curl_slist_append", library.slistAppend);
  curl.find("curl_slist_free_all", library.slistFreeAll);
  curl.find("curl_url", library.url);
  curl.find("curl_url_cleanup", library.urlCleanup);
  curl.find("curl_url_set", library.urlSet);
  curl.find("curl_url_get", library.urlGet);
  // Text handed out by curl_url_get must be released with this function.
  curl.find("curl_free", library.free);
  curl.find("curl_multi_init", library.multiInit);
  curl.find("curl_multi_cleanup", library.multiCleanup);
  // May be called from another thread, where it ends a wait in curl_multi_poll.
  curl.find("curl_multi_wakeup", library.multiWakeup);
  curl.find("curl_multi_add_handle", library.multiAddHandle);
  curl.find("curl_multi_remove_handle", library.multiRemoveHandle);
  curl.find("curl_multi_perform", library.multiPerform);
  curl.find("curl_multi_info_read", library.multiInfoRead);
  curl.find("curl_multi_poll", library.multiPoll);
  curl.find("curl_multi_strerror", library.multiStrerror);
  return library;
}

const Library& library() {
  static LoadedOnFirstUse<Library> curl(&loadSystemLibrary);
  return curl.get();
}

}  // namespace cueloom::Curl
