/*
 * Opens a library with dlopen as the object is built and looks functions up in it with dlsym,
 * turning either failure into a ConversionError that names the package to install.
 */
#include "services/shared_library.h"

#include <dlfcn.h>

#include "core/conversion_error.h"

namespace cueloom {

namespace {

// The Debian package that holds a soname: "libcurl4" for "libcurl.so.4".
std::string packageOf(const std::string& file) {
  // For a bare soname rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  std::string name = file.substr(file.rfind('/') + 1);
  if (const size_t so = name.find(".so."); so != std::string::npos) name.erase(so, 4);
  return name;
}

}  // namespace

OpenedLibrary::OpenedLibrary(LibraryFile file) : file_(std::move(file)) {
  // RTLD_NOW makes unresolved functions fail here, where the error can be reported, and not at a
  // later call.
  handle_ = ::dlopen(file_.file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw ConversionError("未能载入 " + file_.label + "，无法" + file_.purpose + "。请安装 " + package() +
                          " 软件包后重试。");
  }
}

std::string OpenedLibrary::package() const { return file_.package.empty() ? packageOf(file_.file) : file_.package; }

void* OpenedLibrary::symbol(const char* name) const {
  void* function = ::dlsym(handle_, name);
  if (function == nullptr) {
    throw ConversionError(file_.label + " 中没有 " + name + "，无法" + file_.purpose + "。请安装与本程序相符的 " +
                          package() + " 软件包后重试。");
  }
  return function;
}

}  // namespace cueloom
