// Values by key in one sorted vector: the framework's tables hold a handful of entries each,
// filled once and then only searched, for which a tree's nodes cost more code than they save.
#pragma once
#include <algorithm>
#include <utility>
#include <vector>

template <class Key, class Value>
class KeyedTable {
 public:
  // Binds `value` to `key`, over what was bound to it before; false when something was.
  bool Set(const Key& key, Value value)
  {
    const auto at = LowerBound(entries_, key);
    if (at != entries_.end() && at->first == key) {
      at->second = std::move(value);
      return false;
    }
    entries_.emplace(at, key, std::move(value));
    return true;
  }

  // The value bound to `key`, or null; valid until the next Set.
  template <class K>
  const Value* Find(const K& key) const
  {
    const auto at = LowerBound(entries_, key);
    return at != entries_.end() && at->first == key ? &at->second : nullptr;
  }

 private:
  template <class Range, class K>
  static auto LowerBound(Range& entries, const K& key)
  {
    return std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const auto& entry, const K& wanted) { return entry.first < wanted; });
  }

  std::vector<std::pair<Key, Value>> entries_;
};
