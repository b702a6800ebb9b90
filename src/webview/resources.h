// Objects a service keeps for the page between calls (a pending update), named by a resource id the
// page passes back; "plugin:resources|close" lets one go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quarvel {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  // Thread-safe. Ids start at 1 and are never reused.
  std::uint32_t add(std::shared_ptr<Resource> resource);
  template <class T>
  std::shared_ptr<T> get(std::uint64_t rid) const {
    return std::dynamic_pointer_cast<T>(find(rid));
  }
  // Whether the id named a resource.
  bool close(std::uint64_t rid);

 private:
  std::shared_ptr<Resource> find(std::uint64_t rid) const;

  mutable std::mutex mu_;
  std::map<std::uint64_t, std::shared_ptr<Resource>> table_;
  std::uint32_t next_ = 0;
};

}  // namespace quarvel
