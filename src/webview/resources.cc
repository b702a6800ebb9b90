/*
 * Keeps shared objects under counted ids behind one mutex; lookups hand out shared ownership, so
 * an object in use outlives the closing of its id.
 */
#include "webview/resources.h"

namespace quarvel {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mu_);
  const std::uint32_t rid = ++next_;
  table_[rid] = std::move(resource);
  return rid;
}

bool ResourceTable::close(std::uint64_t rid) {
  std::lock_guard lock(mu_);
  return table_.erase(rid) > 0;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint64_t rid) const {
  std::lock_guard lock(mu_);
  auto it = table_.find(rid);
  return it == table_.end() ? nullptr : it->second;
}

}  // namespace quarvel
