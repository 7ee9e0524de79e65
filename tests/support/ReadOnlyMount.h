#pragma once
// A folder made read-only for a scope as a read-only file system makes it: the folder bound over itself and the
// binding remounted read-only, so that every write below it fails with EROFS, for root too (root passes over
// mode bits, and a prefix's files may be root's). Only root may mount: elsewhere Made() is false and Why() says
// so, and the test skips. The binding is detached at the end of the scope, whatever still has files open in it.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace mxtest {

class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::filesystem::path& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      why_ = "only root can mount a read-only file system here";
      return;
    }
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = "the folder could not be bound: " + std::string(std::strerror(errno));
      return;
    }
    bound_ = true;
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      why_ = "the binding could not be made read-only: " + std::string(std::strerror(errno));
  }
  ~ReadOnlyMount() {
    if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool Made() const { return bound_ && why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  std::filesystem::path folder_;
  bool bound_ = false;
  std::string why_;
};

}  // namespace mxtest
